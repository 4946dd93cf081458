#pragma once

#include <QMainWindow>

class QStackedWidget;

namespace korvalt {

// The single window. Screens are pushed onto a stack; the first one is the home page.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Shows `screen` above the current one; the window owns it.
    void pushScreen(QWidget* screen);
    // Removes the top screen, never the home page.
    void popScreen();
    QWidget* currentScreen() const;
    int screenCount() const;

  private:
    QStackedWidget* stack_;
};

}  // namespace korvalt
