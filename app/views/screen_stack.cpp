/*
 * Keeps a vector of entries and a QStackedWidget in step: a push adds a screen to both, mounts it
 * and shows it, a pop takes it out of both and shows the one beneath. The shown language is set
 * from the new top at each push and pop. The constructor adds the home entry and pop() refuses to
 * remove it, so top() and home() can read the vector without checking for empty.
 */
#include "app/views/screen_stack.h"

#include <QResizeEvent>
#include <QStackedWidget>

#include "app/services/shown_language.h"
#include "app/views/message_bar.h"
#include "app/views/overlay_host.h"

namespace korvalt {

ScreenStack::ScreenStack(Timers& timers, Screen* home, QWidget* parent)
    : QWidget(parent),
      timers_(timers),
      pages_(new QStackedWidget(this)),
      overlays_(new OverlayHost(this)),
      messages_(new MessageBar(timers, this)) {
    setObjectName(QStringLiteral("screenStack"));
    pages_->addWidget(home);
    home->mount(this);
    entries_.push_back({home, nullptr});
}

ScreenStack::~ScreenStack() {
    // Screens see their guards fail before their widgets go.
    for (const Entry& entry : entries_) {
        entry.screen->unmount();
    }
}

void ScreenStack::push(Screen* screen, std::function<void()> onPopped) {
    pages_->addWidget(screen);
    screen->mount(this);
    entries_.push_back({screen, std::move(onPopped)});
    pages_->setCurrentWidget(screen);
    setShownLanguage(screen->language());
}

void ScreenStack::pop() {
    if (entries_.size() <= 1) {
        return;
    }
    // Taken out before anything runs, so `onPopped` and popped() see the shorter stack and may
    // push or pop again.
    Entry entry = std::move(entries_.back());
    entries_.pop_back();
    overlays_->discardOwnedBy(entry.screen);
    entry.screen->unmount();
    pages_->removeWidget(entry.screen);
    entry.screen->hide();
    // Deferred because one of the screen's own handlers may have called pop().
    entry.screen->deleteLater();
    pages_->setCurrentWidget(entries_.back().screen);
    setShownLanguage(top()->language());
    if (entry.onPopped) {
        entry.onPopped();
    }
    Q_EMIT popped();
}

Screen* ScreenStack::top() const {
    return entries_.back().screen;
}

Screen* ScreenStack::home() const {
    return entries_.front().screen;
}

int ScreenStack::count() const {
    return static_cast<int>(entries_.size());
}

void ScreenStack::deliver(ScreenLifecycle state) {
    top()->deliver(state);
}

// No layout manages the children, so their geometry follows the stack here.
void ScreenStack::resizeEvent(QResizeEvent* event) {
    const QRect area(QPoint(0, 0), event->size());
    pages_->setGeometry(area);
    overlays_->setGeometry(area);
    messages_->reposition();
}

}  // namespace korvalt
