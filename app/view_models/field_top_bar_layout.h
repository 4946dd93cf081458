#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/view_models/field_top_bar_model.h"
#include "app/view_models/icon_id.h"

namespace korvalt {

// The top bar's colours (0xAARRGGBB).
inline constexpr std::uint32_t kTopBarSurfaceColor = 0xFF1E2A24;
inline constexpr std::uint32_t kTopBarCellBorderColor = 0xFF0D1612;
inline constexpr std::uint32_t kTopBarCellColor = 0xFFFFFFFF;
inline constexpr std::uint32_t kTopBarCellDisabledColor = 0xFFE0E0E0;
inline constexpr std::uint32_t kTopBarCellSelectedColor = 0xFFFFEB3B;
inline constexpr std::uint32_t kTopBarContentDisabledColor = 0xFF9E9E9E;
inline constexpr std::uint32_t kTopBarContentGpsFactColor = 0xFF2E7D32;
inline constexpr std::uint32_t kTopBarContentMapPlanColor = 0xFFFF6D00;
inline constexpr std::uint32_t kDialLiveColor = 0xFF43A047;
inline constexpr std::uint32_t kDialLostColor = 0xFFD32F2F;
// The line under the dial: white at 70 %, 11 px, 2 px above the bottom.
inline constexpr std::uint32_t kPaceLabelColor = 0xB3FFFFFF;
inline constexpr double kPaceLabelFontSize = 11;
inline constexpr double kPaceLabelBottomGap = 2;
// A label of at most this many characters keeps its cell square.
inline constexpr std::size_t kSquareCellMaxChars = 8;
// Cell corners and border; content keeps this much room at the sides.
inline constexpr double kTopBarCellRadius = 2;
inline constexpr double kTopBarCellBorderWidth = 0.5;
inline constexpr double kTopBarCellSidePadding = 2;

enum class TopBarCellKind {
    exit,
    back,
    paral,
    next,
    exportLog,
    cubeCode,
    tool,
    settings,
    help,
    empty
};

// One cell of the bar as it is to be drawn, and what a tap on it runs.
struct TopBarCell {
    TopBarCellKind kind = TopBarCellKind::empty;
    int actionIndex = -1;  // tool cells: the index into the model's actions
    std::string label;     // the cube cell: the code, or "—"
    std::string tooltip;   // empty: none
    std::optional<IconId> icon;
    bool enabled = false;
    bool selected = false;  // as drawn: only an enabled cell shows it
    std::uint32_t surface = kTopBarSurfaceColor;
    std::uint32_t content = kTopBarContentDisabledColor;
    // Width c; otherwise the cell is as wide as its content (never narrower than c).
    bool square = true;
    double iconSize = 0;  // 0: no icon
    // What a tap runs: none when the cell ignores taps.
    std::function<void()> onTap;

    // Everything drawn: two cells that look the same need no repaint.
    bool looksLike(const TopBarCell& other) const;
};

// The bar worked out from its model and the window width. Pixel sizes are whole: the cell is
// rounded once and the bar is built from it, so the sheets under the bar meet it exactly.
struct FieldTopBarLayout {
    bool compact = false;
    double cellSize = 0;          // c
    double height = 0;            // c + 4 in one row, 2 c in two
    double dialSize = 0;          // 0 in one row
    double labelFontSize = 0;     // clamp(0.22 c, 6, 8.5)
    double cubeCodeFontSize = 0;  // clamp(0.34 c, 11, 15)
    int cellPixels = 0;
    int heightPixels = 0;
    int dialPixels = 0;

    // One row: Exit, Back, Next. Two rows, the first row: Exit, Back, Paral, Next, Export.
    std::vector<TopBarCell> leadCells;
    // Takes the rest of the first row; in one row it shares the free width with the tool row.
    TopBarCell cubeCell;
    // The horizontally scrolling tool row; in two rows one empty cell when there are no actions.
    std::vector<TopBarCell> toolCells;
    // Settings and Help.
    std::vector<TopBarCell> trailCells;
    // One row: the shares of the free width taken by the cube cell and by the tool row.
    int cubeShare = 1;
    int toolShare = 2;

    std::optional<std::string> paceLabel;  // two rows only

    // The cells in display order: lead, cube, tools, trail.
    std::vector<TopBarCell> cellsInOrder() const;
};

FieldTopBarLayout layoutFieldTopBar(const FieldTopBarModel& model, double windowWidth);

// The dial's ring colour for the compass-live flag.
constexpr std::uint32_t dialRingColor(bool live) {
    return live ? kDialLiveColor : kDialLostColor;
}

}  // namespace korvalt
