/*
 * Turns the top bar's model and the window width into cells ready to draw: sizes, colours, labels
 * and tap callbacks. layoutFieldTopBar fills the lead, cube, tool and trail groups, and
 * commandCell applies one set of rules for colour, icon size and tapping to the command cells
 * among them. cellsInOrder joins the groups from left to right, and looksLike tells whether two
 * cells would appear the same. Sizes exist both as exact values and as whole pixels, the latter
 * built from the same rounded cell that the sheets below the bar use.
 */
#include "app/view_models/field_top_bar_layout.h"

#include <algorithm>
#include <cmath>

#include "app/view_models/field_sheet_layout.h"
#include "base/text.h"
#include "core/constants/korvalt_constants.h"

namespace korvalt {

namespace {

// Filled by position in layoutFieldTopBar, so the order of the fields matters. actionIndex comes
// last with a default, which lets the fixed cells omit it and stay at -1.
struct CellInput {
    TopBarCellKind kind;
    std::string label;
    std::string tooltip;
    std::optional<IconId> icon;
    bool enabled;
    bool selected;
    std::function<void()> action;
    int actionIndex = -1;
};

std::uint32_t enabledContent(bool gpsFactCube) {
    return gpsFactCube ? kTopBarContentGpsFactColor : kTopBarContentMapPlanColor;
}

TopBarCell commandCell(CellInput in, double c, bool gpsFactCube) {
    TopBarCell cell;
    cell.kind = in.kind;
    cell.actionIndex = in.actionIndex;
    // Measured before the label is moved out on the next step. Counting characters instead of
    // bytes keeps a Cyrillic label, two bytes a letter, from seeming twice as long.
    cell.square = utf8Length(in.label) <= kSquareCellMaxChars;
    cell.label = std::move(in.label);
    cell.tooltip = std::move(in.tooltip);
    cell.icon = in.icon;
    cell.enabled = in.enabled;
    // A disabled cell looks disabled whatever its command says about being on.
    cell.selected = in.enabled && in.selected;
    // Disabled is tested first and so outranks selected.
    cell.surface = !in.enabled     ? kTopBarCellDisabledColor
                   : cell.selected ? kTopBarCellSelectedColor
                                   : kTopBarCellColor;
    cell.content = in.enabled ? enabledContent(gpsFactCube) : kTopBarContentDisabledColor;
    // Reads the cell's label, as the input's has been moved away. With a cell of 50, an icon alone
    // gets 26 and one beside a label gets 18.
    cell.iconSize = !cell.icon ? 0 : (cell.label.empty() ? 0.52 * c : 0.36 * c);
    // A disabled cell never receives its callback. An enabled one without a callback, such as Exit
    // with no onExit, keeps its enabled colours but has no tap.
    if (in.enabled && in.action) {
        cell.onTap = std::move(in.action);
    }
    return cell;
}

// Painted in the bar's own surface colour, so it fills the place without looking like a button.
TopBarCell emptyCell() {
    TopBarCell cell;
    cell.kind = TopBarCellKind::empty;
    cell.surface = kTopBarSurfaceColor;
    return cell;
}

TopBarCell cubeCodeCell(const FieldTopBarModel& model) {
    TopBarCell cell;
    cell.kind = TopBarCellKind::cubeCode;
    cell.label = model.cubeCode ? *model.cubeCode : std::string("\u2014");
    cell.square = false;
    cell.enabled = true;
    cell.surface = kTopBarCellColor;
    cell.content = enabledContent(model.gpsFactCube);
    // Needs both the flag and a callback; lacking either, the code is still drawn as enabled but
    // cannot be tapped.
    if (model.cubeCodeTappable && model.onCubeCodeTap) {
        cell.onTap = model.onCubeCodeTap;
    }
    return cell;
}

}  // namespace

// Callbacks cannot be compared, so only their presence counts, and actionIndex is left out. Two
// cells that look alike may therefore run different actions, and a match is no reason to keep an
// old callback.
bool TopBarCell::looksLike(const TopBarCell& other) const {
    return kind == other.kind && label == other.label && tooltip == other.tooltip &&
           icon == other.icon && enabled == other.enabled && selected == other.selected &&
           surface == other.surface && content == other.content && square == other.square &&
           iconSize == other.iconSize && static_cast<bool>(onTap) == static_cast<bool>(other.onTap);
}

// The cube cell always stands between the lead cells and the tools, so its position is the number
// of lead cells.
std::vector<TopBarCell> FieldTopBarLayout::cellsInOrder() const {
    std::vector<TopBarCell> cells = leadCells;
    cells.push_back(cubeCell);
    cells.insert(cells.end(), toolCells.begin(), toolCells.end());
    cells.insert(cells.end(), trailCells.begin(), trailCells.end());
    return cells;
}

FieldTopBarLayout layoutFieldTopBar(const FieldTopBarModel& model, double windowWidth) {
    const ToolbarMetrics m = KorvaltConstants::toolbarMetrics(windowWidth);
    const double c = m.cellSize;
    const bool g = model.gpsFactCube;

    FieldTopBarLayout out;
    out.compact = model.compact;
    out.cellSize = c;
    out.height = model.compact ? c + 4 : m.barHeight;
    out.dialSize = model.compact ? 0 : m.dialSize;
    // The limits hold the text readable at both ends: a cell of 48 gives 10.56, cut to 8.5, and a
    // cell of 30 gives 6.6. The cube code for the same cells gets 15 and 11.
    out.labelFontSize = std::clamp(0.22 * c, 6.0, 8.5);
    out.cubeCodeFontSize = std::clamp(0.34 * c, 11.0, 15.0);
    out.cellPixels = toolbarCellPixels(windowWidth);
    // Built from the rounded cell, not by rounding the height. A cell of 47.6 counts as 48, giving
    // 96 for two rows, the same sum fieldToolbarBottomInset uses, or 52 when compact.
    out.heightPixels = model.compact ? out.cellPixels + 4 : 2 * out.cellPixels;
    out.dialPixels = model.compact ? 0 : static_cast<int>(std::lround(m.dialSize));

    out.leadCells.push_back(commandCell(
        {TopBarCellKind::exit, "Exit", "Exit", IconId::exitDoor, true, false, model.onExit}, c, g));
    out.leadCells.push_back(commandCell({TopBarCellKind::back, "Back", "Back", IconId::arrowBack,
                                         model.canBack, false, model.onBack},
                                        c, g));
    // Falls between Back and Next, in the full bar only. It is disabled when it has no callback,
    // whereas Back and Next follow the model's flags.
    if (!model.compact && model.showParal) {
        out.leadCells.push_back(
            commandCell({TopBarCellKind::paral, "Paral", "Paral", std::nullopt,
                         static_cast<bool>(model.onParal), false, model.onParal},
                        c, g));
    }
    out.leadCells.push_back(commandCell({TopBarCellKind::next, "Next", "Next", IconId::arrowForward,
                                         model.canNext, false, model.onNext},
                                        c, g));
    if (!model.compact) {
        // Exporting the log belongs to a run that can go on: not offered while Next is not.
        out.leadCells.push_back(
            commandCell({TopBarCellKind::exportLog, "Export", "Export", IconId::uploadFile,
                         model.canExport && model.canNext, false, model.onExport},
                        c, g));
    }

    out.cubeCell = cubeCodeCell(model);

    for (std::size_t i = 0; i < model.actions.size(); ++i) {
        const FieldAction& action = model.actions[i];
        // A command without a callback is laid out as disabled, whatever its own flag says. The
        // index leads from the cell back to its entry in model.actions.
        out.toolCells.push_back(commandCell({TopBarCellKind::tool,
                                             action.label,
                                             {},
                                             action.icon,
                                             action.enabled && static_cast<bool>(action.onTap),
                                             action.selected,
                                             action.onTap,
                                             static_cast<int>(i)},
                                            c, g));
    }
    // Only the full bar gets a placeholder; a compact bar without commands has no tool cells at
    // all.
    if (out.toolCells.empty() && !model.compact) {
        out.toolCells.push_back(emptyCell());
    }

    // The empty label gives the gear and help icons the larger size, so their names appear only in
    // the tooltips.
    out.trailCells.push_back(commandCell(
        {TopBarCellKind::settings, "", "Settings", IconId::gear, true, false, model.onSettings}, c,
        g));
    out.trailCells.push_back(commandCell(
        {TopBarCellKind::help, "", "Help", IconId::help, true, false, model.onHelp}, c, g));

    // A compact bar leaves the pace label unset, just as its dial size is 0.
    if (!model.compact) {
        out.paceLabel = model.paceLabel;
    }
    return out;
}

}  // namespace korvalt
