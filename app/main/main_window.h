#pragma once

#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <functional>

#include "app/services/app_services.h"
#include "app/views/screen.h"
#include "app/views/screen_stack.h"

namespace korvalt {

// The single window: a stack of screens over the home screen. Closing it, also when the program
// is asked to quit, first lets the top screen finish (as its Exit does) and waits for the work
// that outlives screens, each for a limited time, before the window goes. A screen that cannot
// finish (its save failed and the user stays) keeps the window open; one still saving holds the
// time limit.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    static constexpr std::chrono::seconds kCloseWait{10};

    // `home` becomes the bottom screen; a blank placeholder named "home" when none is given.
    explicit MainWindow(AppServices services, Screen* home = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows `screen` above the current one; the window owns it. `onPopped` runs once when it
    // leaves the stack.
    void pushScreen(Screen* screen, std::function<void()> onPopped = {});
    // Removes the top screen, never the home.
    void popScreen();
    Screen* currentScreen() const;
    int screenCount() const;

    ScreenStack& screens() const { return *stack_; }
    const AppServices& services() const { return services_; }
    // True from the first close request until the window has gone.
    bool isClosing() const { return closing_; }
    // The run is asked to end from outside (a signal: a logout, a shutdown, `kill`): the window
    // closes as its close button closes it, the top screen finishing as its Exit does, but no
    // one is there to answer a question (Screen::endUnattended), so the window always goes. A
    // close already under way, a question of its screen on show, goes on without the answer.
    void closeUnattended();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Closes after `kCloseWait`, or later while the top screen holds the close.
    void armCloseWait(std::function<void(bool close)> answer);
    // The screen asked to finish left the stack without answering: the close is final, so the
    // screen now on top is asked in its place rather than left in the user's hands until the
    // time limit closes the window under them.
    void askTheNewTop();
    void afterTopScreenFinished();
    // The top screen could not finish and stays: the window stays open.
    void closeRefused();
    void finishClose();

    AppServices services_;
    ScreenStack* stack_;
    bool closing_ = false;
    bool unattended_ = false;
    bool closeAllowed_ = false;
    bool inCloseEvent_ = false;
    bool minimised_ = false;
    bool suspended_ = false;
    TimerId closeTimer_ = 0;
    // While a close waits for the top screen: the screen asked and the answer it was given.
    QPointer<Screen> asked_;
    std::function<void(bool close)> pendingAnswer_;
};

}  // namespace korvalt
