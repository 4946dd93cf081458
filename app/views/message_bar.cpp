#include "app/views/message_bar.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace korvalt {

namespace {

constexpr int kMargin = 16;
constexpr int kMaxWidth = 560;

}  // namespace

MessageBar::MessageBar(Timers& timers, QWidget* parent) : QLabel(parent), timers_(timers) {
    setObjectName(QStringLiteral("messageBar"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral(
        "QLabel#messageBar { background-color: #323632; color: #F2F5F2; border-radius: 6px;"
        " padding: 12px 16px; }"));
    hide();
}

MessageBar::~MessageBar() {
    timers_.cancel(failureTimer_);
    timers_.cancel(latestTimer_);
}

void MessageBar::showMessage(const QString& message) {
    timers_.cancel(latestTimer_);
    latest_ = message;
    latestTimer_ = timers_.oneShot(kShowTime, [this] {
        latestTimer_ = 0;
        latest_.clear();
        showLines();
    });
    showLines();
    Q_EMIT messageShown(message);
}

void MessageBar::showFailure(const QString& message) {
    // Whatever was shown before the failure gives way to it.
    timers_.cancel(latestTimer_);
    latestTimer_ = 0;
    latest_.clear();
    timers_.cancel(failureTimer_);
    failure_ = message;
    failureTimer_ = timers_.oneShot(kShowTime, [this] {
        failureTimer_ = 0;
        failure_.clear();
        showLines();
    });
    showLines();
    Q_EMIT messageShown(message);
}

void MessageBar::showLines() {
    QString shown = failure_;
    if (!latest_.isEmpty()) {
        shown = shown.isEmpty() ? latest_ : shown + QLatin1Char('\n') + latest_;
    }
    if (shown.isEmpty()) {
        hide();
        return;
    }
    setText(shown);
    reposition();
    raise();
    QLabel::show();
}

void MessageBar::dismiss() {
    timers_.cancel(failureTimer_);
    timers_.cancel(latestTimer_);
    failureTimer_ = 0;
    latestTimer_ = 0;
    failure_.clear();
    latest_.clear();
    hide();
}

void MessageBar::reposition() {
    const QWidget* host = parentWidget();
    if (host == nullptr) {
        return;
    }
    ensurePolished();  // measure in the font the style sheet gives
    const int room = std::max(0, host->width() - 2 * kMargin);
    // Start from the widest line's advance plus the style's 16 px padding each side, then widen
    // until the text wraps no more than it would at the widest bar: the label lays text out a
    // little wider than its advance, and a short message must not break onto a second line.
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString& line : text().split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const int limit = std::min(kMaxWidth, room);
    const int fewestLinesHeight = heightForWidth(limit);
    int width = std::min(static_cast<int>(std::ceil(widest)) + 32 + 2, limit);
    while (width < limit && heightForWidth(width) > fewestLinesHeight) {
        width = std::min(width + 4, limit);
    }
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - kMargin - height, width, height);
}

}  // namespace korvalt
