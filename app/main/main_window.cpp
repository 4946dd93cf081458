#include "app/main/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QPointer>
#include <QScreen>

#include <memory>

#include "app/main/korvalt_app.h"

namespace korvalt {

namespace {

// The size the window opens at: 1280 x 800, or less on a smaller screen, so that the title bar
// and the bottom of every screen (its status line, a sheet's buttons) stay on the screen.
QSize initialWindowSize() {
    constexpr QSize kPreferred(1280, 800);
    // Room the window manager's frame and title bar take above the window's own area.
    constexpr int kFrameAllowance = 30;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return kPreferred;
    }
    const QRect room = screen->availableGeometry();
    return kPreferred.boundedTo(QSize(room.width(), room.height() - kFrameAllowance))
        .expandedTo(QSize(640, 480));
}

// A function that does its work only the first time it is called.
template <class... Args>
std::function<void(Args...)> once(std::function<void(Args...)> f) {
    auto called = std::make_shared<bool>(false);
    return [called, f = std::move(f)](Args... args) {
        if (!*called) {
            *called = true;
            f(args...);
        }
    };
}

Screen* placeholderHome() {
    auto* home = new Screen;
    home->setObjectName(QStringLiteral("home"));
    home->setAutoFillBackground(true);
    return home;
}

}  // namespace

MainWindow::MainWindow(AppServices services, Screen* home, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      stack_(new ScreenStack(services_.timers, home != nullptr ? home : placeholderHome(), this)) {
    setWindowTitle(KorvaltApp::title());
    setLocale(KorvaltApp::locale());
    setMinimumSize(640, 480);
    resize(initialWindowSize());
    setCentralWidget(stack_);
    connect(stack_, &ScreenStack::popped, this, &MainWindow::askTheNewTop, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationSuspended && !suspended_) {
                    suspended_ = true;
                    stack_->deliver(ScreenLifecycle::paused);
                } else if (state == Qt::ApplicationActive && suspended_) {
                    suspended_ = false;
                    stack_->deliver(ScreenLifecycle::resumed);
                }
            });
}

MainWindow::~MainWindow() {
    services_.timers.cancel(closeTimer_);
}

void MainWindow::pushScreen(Screen* screen, std::function<void()> onPopped) {
    stack_->push(screen, std::move(onPopped));
}

void MainWindow::popScreen() {
    stack_->pop();
}

Screen* MainWindow::currentScreen() const {
    return stack_->top();
}

int MainWindow::screenCount() const {
    return stack_->count();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closeAllowed_) {
        event->accept();
        return;
    }
    event->ignore();
    if (closing_) {
        return;
    }
    closing_ = true;
    QPointer<MainWindow> self(this);
    const auto answer = once(std::function<void(bool)>([self](bool close) {
        if (!self) {
            return;
        }
        if (close) {
            self->afterTopScreenFinished();
        } else {
            self->closeRefused();
        }
    }));
    if (unattended_) {
        stack_->top()->endUnattended();
    }
    armCloseWait(answer);
    asked_ = stack_->top();
    pendingAnswer_ = answer;
    // A screen with nothing to finish, and no work running, allows the close before this
    // returns; the close asked for from inside this event would then be dropped, so this event
    // is the one accepted.
    inCloseEvent_ = true;
    stack_->top()->finishBeforeClose(answer);
    inCloseEvent_ = false;
    if (closeAllowed_) {
        event->accept();
    }
}

void MainWindow::armCloseWait(std::function<void(bool close)> answer) {
    closeTimer_ = services_.timers.oneShot(kCloseWait, [this, answer] {
        if (stack_->top()->holdsClose()) {
            armCloseWait(answer);
            return;
        }
        qWarning() << "The screen did not finish within" << kCloseWait.count() << "s; closing";
        answer(true);
    });
}

void MainWindow::askTheNewTop() {
    if (!pendingAnswer_ || asked_ == stack_->top()) {
        return;
    }
    asked_ = stack_->top();
    const std::function<void(bool close)> answer = pendingAnswer_;
    services_.timers.cancel(closeTimer_);
    armCloseWait(answer);
    if (unattended_) {
        stack_->top()->endUnattended();
    }
    stack_->top()->finishBeforeClose(answer);
}

void MainWindow::closeUnattended() {
    unattended_ = true;
    if (closing_) {
        // The screen asked may be waiting for the user's answer to a failed save.
        stack_->top()->endUnattended();
        return;
    }
    close();
}

void MainWindow::closeRefused() {
    asked_ = nullptr;
    pendingAnswer_ = nullptr;
    services_.timers.cancel(closeTimer_);
    closeTimer_ = 0;
    closing_ = false;
}

void MainWindow::afterTopScreenFinished() {
    asked_ = nullptr;
    pendingAnswer_ = nullptr;
    services_.timers.cancel(closeTimer_);
    QPointer<MainWindow> self(this);
    const auto finish = once(std::function<void()>([self] {
        if (self) {
            self->finishClose();
        }
    }));
    closeTimer_ = services_.timers.oneShot(kCloseWait, [this, finish] {
        for (const std::string& name : services_.backgroundWork.runningNames()) {
            qWarning() << "Closing while still running:" << name.c_str();
        }
        finish();
    });
    services_.backgroundWork.whenIdle(finish);
}

void MainWindow::finishClose() {
    services_.timers.cancel(closeTimer_);
    closeTimer_ = 0;
    stack_->deliver(ScreenLifecycle::detached);
    closeAllowed_ = true;
    if (!inCloseEvent_) {
        close();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    const bool minimised = isMinimized();
    if (minimised == minimised_) {
        return;
    }
    minimised_ = minimised;
    stack_->deliver(minimised ? ScreenLifecycle::hidden : ScreenLifecycle::resumed);
}

}  // namespace korvalt
