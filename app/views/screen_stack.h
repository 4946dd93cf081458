#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "app/views/screen.h"
#include "base/seams/timers.h"

class QStackedWidget;

namespace korvalt {

class MessageBar;
class OverlayHost;

// The window's pages: a stack of screens over the home screen, the overlay layer with the open
// sheets and dialogs above them, and the message bar above everything. Only the top screen is
// shown and hears lifecycle events; the home screen never leaves.
class ScreenStack : public QWidget {
    Q_OBJECT

  public:
    // Takes `home` as the bottom screen.
    ScreenStack(Timers& timers, Screen* home, QWidget* parent = nullptr);
    ~ScreenStack() override;

    // Shows `screen` above the current one and owns it. `onPopped` runs once when it leaves.
    void push(Screen* screen, std::function<void()> onPopped = {});
    // Removes the top screen with its open sheets (which do not complete), never the home.
    void pop();

    Screen* top() const;
    Screen* home() const;
    int count() const;

    // Tells the top screen of a change in the application's lifecycle.
    void deliver(ScreenLifecycle state);

    OverlayHost& overlays() const { return *overlays_; }
    MessageBar& messages() const { return *messages_; }
    Timers& timers() const { return timers_; }

  Q_SIGNALS:
    // The top screen left the stack; the one beneath it is the top now.
    void popped();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Entry {
        Screen* screen;
        std::function<void()> onPopped;
    };

    Timers& timers_;
    QStackedWidget* pages_;
    OverlayHost* overlays_;
    MessageBar* messages_;
    std::vector<Entry> entries_;
};

}  // namespace korvalt
