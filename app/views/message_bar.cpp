#include "app/views/message_bar.h"

#include <QFontMetrics>

#include <algorithm>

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
    timers_.cancel(hideTimer_);
}

void MessageBar::showMessage(const QString& message) {
    timers_.cancel(hideTimer_);
    setText(message);
    reposition();
    raise();
    QLabel::show();
    hideTimer_ = timers_.oneShot(kShowTime, [this] {
        hideTimer_ = 0;
        hide();
    });
}

void MessageBar::dismiss() {
    timers_.cancel(hideTimer_);
    hideTimer_ = 0;
    hide();
}

void MessageBar::reposition() {
    const QWidget* host = parentWidget();
    if (host == nullptr) {
        return;
    }
    ensurePolished();  // measure in the font the style sheet gives
    const int room = std::max(0, host->width() - 2 * kMargin);
    const int textWidth = fontMetrics().horizontalAdvance(text()) + 32 + 2;
    const int width = std::min({textWidth, kMaxWidth, room});
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - kMargin - height, width, height);
}

}  // namespace korvalt
