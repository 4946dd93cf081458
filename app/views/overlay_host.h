#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QFrame;
class QScrollArea;
class QVariantAnimation;

namespace korvalt {

// Where an overlay's panel sits in the window.
enum class OverlayPlacement {
    underTopBar,  // full width, directly under the field screen's top bar
    bottom,       // full width on the bottom edge
    centred,      // a dialog in the middle
};

struct OverlayOptions {
    OverlayPlacement placement = OverlayPlacement::underTopBar;
    // A click on the barrier (or Escape) closes the overlay with nothing.
    bool barrierDismissible = true;
    // underTopBar: the panel's share of the free height under the bar, grown to the content when
    // it needs more. bottom: the share of
    // the window the panel starts with. None: as tall as the content.
    std::optional<double> heightFraction;
    // bottom: the shares between which the user may drag the panel's top edge.
    std::optional<std::pair<double, double>> dragRange;
    // The content keeps its own height in a vertical scroll view, for content taller than the
    // room. Otherwise it is fitted to the panel and scrolls only when its least height does not
    // fit.
    bool scrollable = true;
    // Dark surface for the field sheets; the palette's own for dialogs.
    bool darkSurface = true;
    // A dark panel of this colour in place of the field sheets' own.
    std::optional<QRgb> surfaceColor;
};

// One open overlay: the barrier over the whole window with its panel. It completes once, when
// it closes, with the value it was closed with (empty when dismissed).
class OverlayRoute : public QWidget {
    Q_OBJECT

  public:
    using Completion = std::function<void(std::any)>;

    // The barrier of the field sheets: black at 54 %.
    static constexpr QRgb kBarrierColor = 0x8A000000;
    static constexpr QRgb kSurfaceColor = 0xFF1E2A24;
    static constexpr int kTransitionMs = 150;

    OverlayRoute(QObject* owner, OverlayOptions options, Completion done, QWidget* host);
    ~OverlayRoute() override;

    // The widget shown in the panel; the route takes ownership.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    QFrame* panel() const { return panel_; }
    QObject* owner() const { return owner_; }
    const OverlayOptions& options() const { return options_; }
    bool isClosing() const { return closing_; }

    // Closes with `result`; only the first close counts.
    void close(std::any result);
    void dismiss() { close(std::any()); }
    // Removes the overlay without completing it (its owner has gone).
    void discard();

    // Lays the panel out for the host's size and the content's height.
    void relayout();

  Q_SIGNALS:
    void finished();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int contentHeight(int width) const;
    // The least height the content can be laid out in.
    int leastContentHeight() const;
    // Shows the vertical scroll bar when the content, `width` wide, is taller than `room`.
    void updateScrollBar(int width, int room);
    // A content that does not scroll by itself: as large as the panel's view, or as tall as
    // its least height when that is more.
    void fitContent();
    void animateTo(double end, std::function<void()> then);
    void setProgress(double progress);
    void removeSelf();

    QPointer<QObject> owner_;
    OverlayOptions options_;
    Completion done_;
    QFrame* panel_;
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;  // around the content
    QVariantAnimation* animation_ = nullptr;
    QRect panelRect_;
    double progress_ = 1.0;
    bool closing_ = false;
    // Held so the destructor can drop it: the application's focus signal fires while the
    // children of this route are torn down, when it is a route no longer.
    QMetaObject::Connection focusFollow_;
    std::optional<double> share_;  // bottom: the share now, after dragging
    std::optional<int> dragStartY_;
};

// The layer above the screens that holds the open overlays, newest on top. It shows only while
// it holds one, so it never takes a click meant for a screen.
class OverlayHost : public QWidget {
    Q_OBJECT

  public:
    explicit OverlayHost(QWidget* parent);

    // Opens an empty overlay owned by `owner`; set its content next. `done` runs once when it
    // closes.
    OverlayRoute* open(QObject* owner, OverlayOptions options, OverlayRoute::Completion done);
    // Removes every overlay of `owner` without completing them.
    void discardOwnedBy(const QObject* owner);

    std::vector<OverlayRoute*> routes() const;
    OverlayRoute* top() const;
    int count() const { return static_cast<int>(routes().size()); }

    // The open and close transitions; tests switch them off for a picture that does not depend
    // on timing.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

  private:
    void updateVisibility();
};

}  // namespace korvalt
