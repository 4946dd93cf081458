#include "app/views/overlay_host.h"

#include <QApplication>
#include <QChildEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/view_models/field_sheet_layout.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

bool gAnimationsEnabled = true;

// The soft edge that lifts a panel off the barrier.
constexpr int kShadowDepth = 6;
constexpr int kShadowAlpha = 60;
// The strip at the top of a draggable bottom sheet that takes the drag.
constexpr int kDragHandleHeight = 20;
// Panels slide in from 4 % of their own height away.
constexpr double kSlideShare = 0.04;

}  // namespace

OverlayRoute::OverlayRoute(QObject* owner, OverlayOptions options, Completion done, QWidget* host)
    : QWidget(host),
      owner_(owner),
      options_(std::move(options)),
      done_(std::move(done)),
      panel_(new QFrame(this)) {
    setObjectName(QStringLiteral("overlay"));
    setFocusPolicy(Qt::StrongFocus);
    panel_->setObjectName(QStringLiteral("sheetPanel"));
    panel_->setProperty("placement", static_cast<int>(options_.placement));
    QString style = options_.darkSurface ? darkSheetStyle(options_.placement) : lightDialogStyle();
    if (options_.surfaceColor) {
        // A bottom sheet keeps the rounded top corners of its placement; the others are cards.
        const QString corners = options_.placement == OverlayPlacement::bottom
                                    ? QString()
                                    : QStringLiteral(" border-radius: 12px;");
        style += QStringLiteral("QFrame#sheetPanel { background-color: %1;%2 }")
                     .arg(QColor::fromRgba(*options_.surfaceColor).name(), corners);
    }
    panel_->setStyleSheet(style);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, options_.dragRange ? kDragHandleHeight : 0, 0, 0);
    layout->setSpacing(0);
    if (options_.placement == OverlayPlacement::bottom) {
        share_ = options_.heightFraction;
    }
    if (owner != nullptr) {
        connect(owner, &QObject::destroyed, this, &OverlayRoute::discard);
    }
    setGeometry(host->rect());
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    // The keyboard stays with the top overlay: when its content is drawn anew, or the focused
    // control is disabled or removed, the focus would otherwise fall to the screen beneath and
    // Escape would no longer reach the overlay.
    focusFollow_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        auto* host = qobject_cast<OverlayHost*>(parentWidget());
        if (closing_ || !isVisible() || host == nullptr || host->top() != this) {
            return;
        }
        if (now == nullptr || (now->window() == window() && now != this && !isAncestorOf(now))) {
            setFocus(Qt::OtherFocusReason);
        }
    });
    if (OverlayHost::animationsEnabled()) {
        progress_ = 0;
        animateTo(1, nullptr);
    }
}

OverlayRoute::~OverlayRoute() {
    disconnect(focusFollow_);
}

void OverlayRoute::setContent(QWidget* content) {
    content_ = content;
    if (content == nullptr) {
        return;
    }
    // Every panel scrolls when its content does not fit: a scrollable content keeps its own
    // height and scrolls through the panel; any other content is fitted to the panel and
    // scrolls only when even its least height does not fit, so a low window never cuts it.
    scroll_ = new QScrollArea(panel_);
    // Only the scrolling view's content is made see-through by the sheets' style: a fitted
    // content keeps the background its own palette gives it.
    scroll_->setObjectName(options_.scrollable ? QStringLiteral("sheetScroll")
                                               : QStringLiteral("sheetFit"));
    // A content that is fitted to the panel is sized here (fitContent): a resizable scroll view
    // would stretch a content whose height follows its width to its whole natural height.
    scroll_->setWidgetResizable(options_.scrollable);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(content);
    scroll_->viewport()->installEventFilter(this);
    panel_->layout()->addWidget(scroll_);
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    relayout();
    if (QWidget* first = content->nextInFocusChain();
        first != nullptr && content->isAncestorOf(first) && first->focusPolicy() & Qt::TabFocus) {
        first->setFocus(Qt::OtherFocusReason);
    }
}

int OverlayRoute::contentHeight(int width) const {
    if (content_ == nullptr) {
        return 0;
    }
    // As a layout would size it: the hint, at least the minimum, within the fixed bounds.
    const int hint = content_->hasHeightForWidth()
                         ? content_->heightForWidth(width)
                         : content_->sizeHint().expandedTo(content_->minimumSizeHint()).height();
    return std::clamp(hint, content_->minimumHeight(), content_->maximumHeight());
}

int OverlayRoute::leastContentHeight() const {
    if (content_ == nullptr) {
        return 0;
    }
    return std::max(content_->minimumSizeHint().height(), content_->minimumHeight());
}

void OverlayRoute::relayout() {
    if (QWidget* host = parentWidget()) {
        setGeometry(host->rect());
    }
    const int w = width();
    const int h = height();
    const int handle = options_.dragRange ? kDragHandleHeight : 0;
    // The panel's own edges (a frame, padding) lie around the content: the content gets the
    // panel's size less them.
    const QRect inner = panel_->contentsRect();
    const int across = panel_->width() - inner.width();
    const int down = panel_->height() - inner.height();
    PanelRect r;
    switch (options_.placement) {
        case OverlayPlacement::underTopBar:
            r = fieldSheetPanel(w, h, options_.heightFraction, contentHeight(w - across) + down);
            break;
        case OverlayPlacement::bottom:
            r = bottomSheetPanel(w, h, share_, contentHeight(w - across) + handle + down);
            break;
        case OverlayPlacement::centred: {
            // The edges come on top of the content's size: a panel cut to the content's hint
            // alone would clip a content whose least width is wider than that, or scroll it.
            const int wanted = content_ != nullptr ? content_->sizeHint().width() + across : 0;
            const int least = content_ != nullptr ? std::max(content_->minimumSizeHint().width(),
                                                             content_->minimumWidth()) +
                                                        across
                                                  : 0;
            const int panelWidth = centredDialogPanel(w, h, wanted, 0, least).width;
            r = centredDialogPanel(w, h, wanted, contentHeight(panelWidth - across) + down, least);
            break;
        }
    }
    panelRect_ = QRect(r.x, r.y, r.width, r.height);
    updateScrollBar(r.width - across, r.height - handle - down);
    setProgress(progress_);
}

void OverlayRoute::updateScrollBar(int width, int room) {
    if (scroll_ == nullptr) {
        return;
    }
    // The panel decides, not the scroll area: left to itself, it judges wrapped text at the
    // width it has now, so a bar shown once while the panel was still settling narrows the
    // content by its own width, the text wraps to one more line, and the bar never goes again.
    // Whether the content fits is known here, at the whole width inside the panel.
    const bool overflows =
        (options_.scrollable ? contentHeight(width) : leastContentHeight()) > room;
    const Qt::ScrollBarPolicy policy = overflows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (scroll_->verticalScrollBarPolicy() != policy) {
        scroll_->setVerticalScrollBarPolicy(policy);
    }
    fitContent();
}

void OverlayRoute::fitContent() {
    if (scroll_ == nullptr || content_ == nullptr || options_.scrollable) {
        return;
    }
    const QSize room = scroll_->viewport()->size();
    const QSize fitted(room.width(), std::max(room.height(), leastContentHeight()));
    if (content_->size() != fitted) {
        content_->resize(fitted);
    }
}

void OverlayRoute::setProgress(double progress) {
    progress_ = progress;
    const double away = (1.0 - progress) * kSlideShare * panelRect_.height();
    const int dy = static_cast<int>(
        std::lround(options_.placement == OverlayPlacement::bottom ? away : -away));
    panel_->setGeometry(panelRect_.translated(0, dy));
    if (progress < 1.0) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(panel_->graphicsEffect());
        if (effect == nullptr) {
            effect = new QGraphicsOpacityEffect(panel_);
            panel_->setGraphicsEffect(effect);
        }
        effect->setOpacity(progress);
    } else if (panel_->graphicsEffect() != nullptr) {
        panel_->setGraphicsEffect(nullptr);
    }
    update();
}

void OverlayRoute::animateTo(double end, std::function<void()> then) {
    if (animation_ == nullptr) {
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(kTransitionMs);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
    }
    animation_->stop();
    animation_->disconnect(this);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });
    if (then) {
        connect(animation_, &QVariantAnimation::finished, this, std::move(then));
    }
    animation_->setStartValue(progress_);
    animation_->setEndValue(end);
    animation_->start();
}

void OverlayRoute::close(std::any result) {
    if (closing_) {
        return;
    }
    closing_ = true;
    // Clicks during the fade-out go to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Completion done = std::move(done_);
    done_ = nullptr;
    if (OverlayHost::animationsEnabled()) {
        animateTo(0, [this] { removeSelf(); });
    } else {
        removeSelf();
    }
    if (done) {
        done(std::move(result));
    }
}

void OverlayRoute::discard() {
    if (closing_ && !isVisible()) {
        return;
    }
    closing_ = true;
    done_ = nullptr;
    removeSelf();
}

void OverlayRoute::removeSelf() {
    if (animation_ != nullptr) {
        animation_->stop();
    }
    hide();
    deleteLater();
    Q_EMIT finished();
}

void OverlayRoute::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor barrier = QColor::fromRgba(kBarrierColor);
    barrier.setAlphaF(barrier.alphaF() * progress_);
    painter.fillRect(rect(), barrier);
    const QRect panel = panel_->geometry();
    if (panel.isEmpty()) {
        return;
    }
    for (int i = 0; i < kShadowDepth; ++i) {
        const double fade = 1.0 - static_cast<double>(i) / kShadowDepth;
        const QColor shade(0, 0, 0, static_cast<int>(kShadowAlpha * fade * fade * progress_));
        switch (options_.placement) {
            case OverlayPlacement::underTopBar:
                painter.fillRect(panel.left(), panel.bottom() + 1 + i, panel.width(), 1, shade);
                break;
            case OverlayPlacement::bottom:
                painter.fillRect(panel.left(), panel.top() - 1 - i, panel.width(), 1, shade);
                break;
            case OverlayPlacement::centred:
                break;
        }
    }
}

void OverlayRoute::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const QPoint at = event->position().toPoint();
    if (options_.dragRange && panel_->geometry().contains(at) &&
        at.y() < panel_->geometry().top() + kDragHandleHeight) {
        dragStartY_ = at.y();
    }
}

void OverlayRoute::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!dragStartY_ || !options_.dragRange || height() <= 0) {
        return;
    }
    const double share = static_cast<double>(height() - event->position().y()) / height();
    share_ = std::clamp(share, options_.dragRange->first, options_.dragRange->second);
    relayout();
}

void OverlayRoute::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (dragStartY_) {
        dragStartY_.reset();
        return;
    }
    // Inside the panel a click only ever reaches the content; the barrier is the rest.
    if (!panel_->geometry().contains(event->position().toPoint()) && options_.barrierDismissible) {
        dismiss();
    }
}

void OverlayRoute::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (event->key() == Qt::Key_Escape && options_.barrierDismissible) {
        dismiss();
    }
}

bool OverlayRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest && !closing_) {
        relayout();
    }
    if (scroll_ != nullptr && watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        fitContent();
    }
    return QWidget::eventFilter(watched, event);
}

OverlayHost::OverlayHost(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("overlayHost"));
    hide();
}

OverlayRoute* OverlayHost::open(QObject* owner, OverlayOptions options,
                                OverlayRoute::Completion done) {
    show();
    auto* route = new OverlayRoute(owner, std::move(options), std::move(done), this);
    connect(route, &OverlayRoute::finished, this, &OverlayHost::updateVisibility);
    return route;
}

void OverlayHost::discardOwnedBy(const QObject* owner) {
    for (OverlayRoute* route : findChildren<OverlayRoute*>(Qt::FindDirectChildrenOnly)) {
        if (route->owner() == owner) {
            route->discard();
        }
    }
    updateVisibility();
}

std::vector<OverlayRoute*> OverlayHost::routes() const {
    std::vector<OverlayRoute*> open;
    for (OverlayRoute* route : findChildren<OverlayRoute*>(Qt::FindDirectChildrenOnly)) {
        if (!route->isClosing()) {
            open.push_back(route);
        }
    }
    return open;
}

OverlayRoute* OverlayHost::top() const {
    const auto open = routes();
    return open.empty() ? nullptr : open.back();
}

void OverlayHost::setAnimationsEnabled(bool enabled) {
    gAnimationsEnabled = enabled;
}

bool OverlayHost::animationsEnabled() {
    return gAnimationsEnabled;
}

void OverlayHost::resizeEvent(QResizeEvent*) {
    for (OverlayRoute* route : findChildren<OverlayRoute*>(Qt::FindDirectChildrenOnly)) {
        route->relayout();
    }
}

void OverlayHost::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    if (event->type() == QEvent::ChildRemoved) {
        updateVisibility();
    }
}

void OverlayHost::updateVisibility() {
    bool any = false;
    for (OverlayRoute* route : findChildren<OverlayRoute*>(Qt::FindDirectChildrenOnly)) {
        any = any || route->isVisible();
    }
    setVisible(any);
    // Keys go to the sheet on top, unless the user is already typing in it.
    OverlayRoute* route = top();
    QWidget* focused = QApplication::focusWidget();
    if (route != nullptr && focused != route && !route->isAncestorOf(focused)) {
        route->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace korvalt
