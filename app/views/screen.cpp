/*
 * Ties a screen to the stack that holds it. Mounting and unmounting set the stack pointer and a
 * shared flag, which guards read even after the screen is gone. Messages, delayed tasks and
 * leaving the stack do nothing while the screen is unmounted.
 */
#include "app/views/screen.h"

#include <QEvent>

#include "app/services/shown_language.h"
#include "app/views/message_bar.h"
#include "app/views/screen_stack.h"

namespace korvalt {

Screen::Screen(QWidget* parent) : QWidget(parent), mounted_(std::make_shared<bool>(false)) {}

// Guards share the flag, so those that outlive the screen read false.
Screen::~Screen() {
    *mounted_ = false;
}

void Screen::mount(ScreenStack* stack) {
    stack_ = stack;
    *mounted_ = true;
}

void Screen::unmount() {
    *mounted_ = false;
    stack_ = nullptr;
}

void Screen::deliver(ScreenLifecycle state) {
    onLifecycle(state);
    Q_EMIT lifecycleChanged(state);
}

void Screen::toast(const QString& message) {
    if (isMounted()) {
        stack_->messages().showMessage(message);
    }
}

void Screen::toastFailure(const QString& message) {
    if (isMounted()) {
        stack_->messages().showFailure(message);
    }
}

void Screen::postAfterFrame(std::function<void()> task) {
    if (isMounted()) {
        stack_->timers().afterFrame(guarded(std::move(task)));
    }
}

void Screen::languageChanged() {
    if (stack_ != nullptr && stack_->top() == this) {
        setShownLanguage(language());
    }
}

void Screen::pop() {
    if (isMounted() && stack_->top() == this) {
        stack_->pop();
    }
}

bool Screen::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Checked after the base class has handled the paint. The flag is set before posting, so
    // repeated paints schedule `started()` once.
    if (event->type() == QEvent::Paint && !startScheduled_ && isMounted()) {
        startScheduled_ = true;
        postAfterFrame([this] { started(); });
    }
    return handled;
}

}  // namespace korvalt
