#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "app/views/sheet_closer.h"

namespace korvalt {

// Where field sheets begin in the window of `context`: the two-row top bar's height in whole
// pixels (there are no system insets on the desktop).
double fieldToolbarBottomInset(const QWidget* context);
// The room field sheets have under the bar in the window of `context`.
double fieldSheetMaxHeight(const QWidget* context);

struct FieldSheetOptions {
    // A click outside the panel or Escape closes the sheet with nothing.
    bool barrierDismissible = true;
    // The panel's share of fieldSheetMaxHeight (at least 180 px while there is room, more when
    // the content needs it); none: as tall as the content.
    std::optional<double> heightFraction;
    // See OverlayOptions::scrollable.
    bool scrollable = true;
};

// Opens a tool sheet of the field screen: a dark panel directly under the top bar, full width,
// over a barrier. `content` builds what the panel shows and gets the closer to close it with a
// T. `done` runs once, when the sheet closes: with the value, or with nothing when it was
// dismissed. A sheet still open when its screen leaves goes with it, without completing.
template <class T>
void showFieldToolbarSheet(Screen& screen,
                           const std::function<QWidget*(const SheetCloser<T>&)>& content,
                           FieldSheetOptions options, std::function<void(std::optional<T>)> done) {
    OverlayOptions overlay;
    overlay.placement = OverlayPlacement::underTopBar;
    overlay.barrierDismissible = options.barrierDismissible;
    overlay.heightFraction = options.heightFraction;
    overlay.scrollable = options.scrollable;
    openOverlay<T>(screen, std::move(overlay), content, std::move(done));
}

struct BottomSheetOptions {
    bool dismissible = true;
    // The share of the window the panel starts with; none: as tall as the content.
    std::optional<double> startShare;
    // The shares between which the user may drag the panel's top edge.
    std::optional<std::pair<double, double>> dragRange;
    bool scrollable = true;
    // A dark panel of this colour in place of the field sheets' own.
    std::optional<QRgb> surfaceColor;
};

// Opens a dark sheet on the bottom edge of the window that grows with its content, up to the
// top bar. Completes like showFieldToolbarSheet.
template <class T>
void showBottomSheet(Screen& screen, const std::function<QWidget*(const SheetCloser<T>&)>& content,
                     BottomSheetOptions options, std::function<void(std::optional<T>)> done) {
    OverlayOptions overlay;
    overlay.placement = OverlayPlacement::bottom;
    overlay.barrierDismissible = options.dismissible;
    overlay.heightFraction = options.startShare;
    overlay.dragRange = options.dragRange;
    overlay.scrollable = options.scrollable;
    overlay.surfaceColor = options.surfaceColor;
    openOverlay<T>(screen, std::move(overlay), content, std::move(done));
}

}  // namespace korvalt
