#include "app/views/busy_cover.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace korvalt {

namespace {

// The card's width: room for the longest text on one line at a comfortable size, and never
// wider than the window leaves.
constexpr int kCardWidth = 400;
constexpr int kCardMargin = 24;

// The cover's bar, opaque: it paints the card's colour under its groove, so that a repaint of
// the bar (a step, or a frame of the bar without an end) is the bar's alone and does not reach
// the translucent cover and everything beneath it. It lies within the card's square inner part.
class BusyCoverProgressBar : public QProgressBar {
  public:
    explicit BusyCoverProgressBar(QWidget* parent) : QProgressBar(parent) { keepOpaque(); }

  protected:
    bool event(QEvent* event) override {
        const bool handled = QProgressBar::event(event);
        // A style sheet's polish takes the attribute off a widget whose sheet has rounded
        // corners; this bar paints those corners itself.
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
            keepOpaque();
        }
        return handled;
    }

    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.fillRect(rect(), QColor::fromRgba(BusyCover::kCard));
        }
        QProgressBar::paintEvent(event);
    }

  private:
    void keepOpaque() { setAttribute(Qt::WA_OpaquePaintEvent); }
};

}  // namespace

BusyCover::BusyCover(QWidget* covered)
    : QWidget(covered),
      covered_(covered),
      card_(new QFrame(this)),
      text_(new QLabel(card_)),
      bar_(new BusyCoverProgressBar(card_)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::BusyCursor);
    setFocusPolicy(Qt::StrongFocus);
    card_->setObjectName(QStringLiteral("busyCoverCard"));
    text_->setObjectName(QStringLiteral("busyCoverText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    bar_->setObjectName(QStringLiteral("busyCoverBar"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    bar_->setRange(0, 0);
    setStyleSheet(
        QStringLiteral("QFrame#busyCoverCard { background-color: %1; border-radius: 14px; }"
                       "QLabel#busyCoverText { color: #FFFFFF; font-size: 17px; font-weight: 600;"
                       " background: transparent; }"
                       "QProgressBar#busyCoverBar { background-color: #3A4B42; border: none;"
                       " border-radius: 3px; }"
                       "QProgressBar#busyCoverBar::chunk { background-color: #8FD9AE;"
                       " border-radius: 3px; }")
            .arg(QColor::fromRgba(kCard).name()));
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(28, 22, 28, 24);
    column->setSpacing(16);
    column->addWidget(text_);
    column->addWidget(bar_);
    auto* centre = new QVBoxLayout(this);
    centre->setContentsMargins(kCardMargin, kCardMargin, kCardMargin, kCardMargin);
    centre->addStretch(1);
    centre->addWidget(card_, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    stepFrame_.setSingleShot(true);
    stepFrame_.setInterval(kStepFrameMs);
    connect(&stepFrame_, &QTimer::timeout, this, [this] {
        if (stepsPending_) {
            showSteps();
        }
    });
    stepWait_.setSingleShot(true);
    stepWait_.setInterval(kStepWaitMs);
    connect(&stepWait_, &QTimer::timeout, this, [this] {
        // Set with its updates off, as a step is: the bar alone repaints, with the next frame.
        bar_->setUpdatesEnabled(false);
        bar_->setRange(0, 0);
        bar_->setUpdatesEnabled(true);
        bar_->update();
    });
    covered_->installEventFilter(this);
    hide();
}

BusyCover::~BusyCover() {
    covered_->removeEventFilter(this);
}

void BusyCover::showWork(const QString& text, const std::optional<BusySteps>& steps) {
    // The same text again costs nothing: a label set anew lays the card out again.
    if (text != text_->text()) {
        text_->setText(text);
        setAccessibleName(text);
    }
    steps_ = steps;
    stepsPending_ = true;
    // The frame's timer may wait long past its time in a busy event loop, whose posted events
    // go before timers: a step a frame after the last one shown shows at once all the same.
    if (!stepFrame_.isActive() || (stepShown_.isValid() && stepShown_.hasExpired(kStepFrameMs))) {
        showSteps();
    }
    if (isVisible()) {
        return;
    }
    focusBefore_ = QApplication::focusWidget();
    setGeometry(covered_->rect());
    raise();
    show();
    setFocus(Qt::OtherFocusReason);
}

void BusyCover::showSteps() {
    stepsPending_ = false;
    // An empty bar that stands still looks stuck: until a step is done the bar runs.
    const bool counted = steps_ && steps_->total > 0 && steps_->done > 0;
    const int maximum = counted ? steps_->total : 0;
    const int value = counted ? std::min(steps_->done, steps_->total) : bar_->value();
    if (bar_->maximum() == maximum && bar_->value() == value) {
        return;
    }
    // A progress bar repaints itself at once when its value moves, and a repaint at once paints
    // every region of the window still waiting, the map beneath the cover included, inside the
    // work's own turn. Set with its updates off, the bar is painted with the next frame instead.
    bar_->setUpdatesEnabled(false);
    bar_->setRange(0, maximum);
    if (counted) {
        bar_->setValue(value);
    }
    bar_->setUpdatesEnabled(true);
    bar_->update();
    stepShown_.start();
    stepFrame_.start();
    if (counted) {
        stepWait_.start();
    } else {
        stepWait_.stop();
    }
}

bool BusyCover::barRuns() const {
    return bar_->maximum() == 0;
}

void BusyCover::release(QWidget* fallback) {
    if (isHidden()) {
        return;
    }
    // Handed on before the cover hides: hiding a focused widget passes the keyboard to whatever
    // follows it in the window.
    if (hasFocus()) {
        QWidget* to =
            focusBefore_ != nullptr && focusBefore_->isVisible() ? focusBefore_.data() : fallback;
        if (to != nullptr && to->isVisible()) {
            to->setFocus(Qt::OtherFocusReason);
        } else {
            clearFocus();
        }
    }
    focusBefore_ = nullptr;
    // The next work's first step shows at once.
    stepFrame_.stop();
    stepWait_.stop();
    stepsPending_ = false;
    hide();
}

void BusyCover::keepOpen(std::function<QRect()> where, std::function<void()> taken) {
    openingAt_ = std::move(where);
    openingTaken_ = std::move(taken);
    update();
}

QRect BusyCover::opening() const {
    return openingAt_ ? openingAt_().intersected(rect()) : QRect();
}

QString BusyCover::text() const {
    return text_->text();
}

std::optional<BusySteps> BusyCover::shownSteps() const {
    if (!steps_ || steps_->total <= 0 || steps_->done <= 0) {
        return std::nullopt;
    }
    return BusySteps{std::min(steps_->done, steps_->total), steps_->total};
}

void BusyCover::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    const QRect open = opening();
    if (!open.isEmpty()) {
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(open)));
    }
    painter.fillRect(rect(), QColor::fromRgba(kDim));
}

bool BusyCover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == covered_) {
        if (event->type() == QEvent::Resize) {
            setGeometry(QRect(QPoint(0, 0), static_cast<QResizeEvent*>(event)->size()));
        } else if (event->type() == QEvent::ChildAdded && isVisible()) {
            // A child made later lies above the cover unless the cover is raised again.
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BusyCover::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    card_->setFixedWidth(std::max(0, std::min(kCardWidth, width() - 2 * kCardMargin)));
}

// Nothing beneath the cover hears the pointer or the keys while it is up; a click on the place
// kept open is handed on.
void BusyCover::mousePressEvent(QMouseEvent* event) {
    pressedInOpening_ =
        event->button() == Qt::LeftButton && opening().contains(event->position().toPoint());
    event->accept();
}

void BusyCover::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressedInOpening_ && event->button() == Qt::LeftButton &&
                       opening().contains(event->position().toPoint());
    pressedInOpening_ = false;
    event->accept();
    if (click && openingTaken_) {
        // It may take the cover down.
        const std::function<void()> taken = openingTaken_;
        taken();
    }
}

void BusyCover::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void BusyCover::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void BusyCover::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void BusyCover::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

void BusyCover::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
}

void BusyCover::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

// Tab stays on the cover, where it would walk to the buttons beneath, and the window's
// shortcuts go to the cover as plain keys.
bool BusyCover::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace korvalt
