#include "app/main/main_window.h"

#include <QStackedWidget>

#include "app/main/korvalt_app.h"

namespace korvalt {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), stack_(new QStackedWidget(this)) {
    setWindowTitle(KorvaltApp::title());
    setLocale(KorvaltApp::locale());
    setMinimumSize(640, 480);
    resize(1280, 800);
    auto* home = new QWidget(stack_);
    home->setObjectName(QStringLiteral("home"));
    home->setAutoFillBackground(true);
    stack_->addWidget(home);
    setCentralWidget(stack_);
}

void MainWindow::pushScreen(QWidget* screen) {
    stack_->addWidget(screen);
    stack_->setCurrentWidget(screen);
}

void MainWindow::popScreen() {
    if (stack_->count() <= 1) {
        return;
    }
    QWidget* top = stack_->widget(stack_->count() - 1);
    stack_->removeWidget(top);
    top->deleteLater();
    stack_->setCurrentIndex(stack_->count() - 1);
}

QWidget* MainWindow::currentScreen() const {
    return stack_->currentWidget();
}

int MainWindow::screenCount() const {
    return stack_->count();
}

}  // namespace korvalt
