#pragma once

#include <optional>

namespace korvalt {

// The field chrome in whole pixels, so that the top bar and the sheets under it meet exactly:
// the cell is rounded once and everything else is built from it.
int toolbarCellPixels(double windowWidth);

// Where field sheets begin: the window's top inset plus the two-row bar (2 × the rounded cell),
// also while the bar shows a single row.
double fieldToolbarBottomInset(double windowWidth, double topInset = 0);

// The free height under the bar, less the bottom inset (an on-screen keyboard); never below 0.
double fieldSheetMaxHeight(double windowWidth, double windowHeight, double topInset = 0,
                           double bottomInset = 0);

// The smallest panel a sheet with a height fraction gets, while the window leaves room for it.
inline constexpr double kFieldSheetMinHeight = 180;

// The panel height of a field sheet. With a fraction: fraction × maxHeight, at least
// kFieldSheetMinHeight, and taller when the content needs it, but never more than maxHeight (a
// window too low for the minimum gets all the room there is): a share meant for a tall phone
// screen would otherwise cut a sheet's buttons on a wide, low window that has the room for them.
// Without: the content's height, at most maxHeight.
double fieldSheetPanelHeight(double maxHeight, std::optional<double> heightFraction,
                             double contentHeight);

// A panel's place in its host, in pixels.
struct PanelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PanelRect&) const = default;
};

// A field sheet: full width, directly under the bar.
PanelRect fieldSheetPanel(int hostWidth, int hostHeight, std::optional<double> heightFraction,
                          int contentHeight);

// A bottom sheet: full width, on the bottom edge, as tall as its content or `share` of the host
// when given, never reaching above the bar.
PanelRect bottomSheetPanel(int hostWidth, int hostHeight, std::optional<double> share,
                           int contentHeight);

// A dialog: centred, its content's size within a margin of 24 on every side, at least 280 wide
// where the host allows and at most 560, and never narrower than the content's least width
// (`contentMinWidth`) while the host has room for it.
PanelRect centredDialogPanel(int hostWidth, int hostHeight, int contentWidth, int contentHeight,
                             int contentMinWidth = 0);

}  // namespace korvalt
