/*
 * Works out where sheets and dialogs lie in a host window, in whole pixels. Field sheets hang from
 * the top bar and bottom sheets stand on the lower edge; both take their limit from
 * fieldSheetMaxHeight, which in turn rests on the rounded toolbar cell. Dialogs leave the bar out
 * of account and are centred within a margin.
 */
#include "app/view_models/field_sheet_layout.h"

#include <algorithm>
#include <cmath>

#include "core/constants/korvalt_constants.h"

namespace korvalt {

int toolbarCellPixels(double windowWidth) {
    return static_cast<int>(std::lround(KorvaltConstants::toolbarMetrics(windowWidth).cellSize));
}

double fieldToolbarBottomInset(double windowWidth, double topInset) {
    return topInset + 2.0 * toolbarCellPixels(windowWidth);
}

double fieldSheetMaxHeight(double windowWidth, double windowHeight, double topInset,
                           double bottomInset) {
    // A window 100 high under a bar of 112 would give -12, hence the floor of 0.
    return std::max(0.0,
                    windowHeight - fieldToolbarBottomInset(windowWidth, topInset) - bottomInset);
}

double fieldSheetPanelHeight(double maxHeight, std::optional<double> heightFraction,
                             double contentHeight) {
    const double room = std::max(0.0, maxHeight);
    if (heightFraction) {
        // The room is applied last so that it wins. With fraction 0.5 and content 350, a room of
        // 600 gives max(300, 180, 350) = 350, while a room of 150 gives 150.
        return std::min(std::max({*heightFraction * room, kFieldSheetMinHeight, contentHeight}),
                        room);
    }
    return std::clamp(contentHeight, 0.0, room);
}

PanelRect fieldSheetPanel(int hostWidth, int hostHeight, std::optional<double> heightFraction,
                          int contentHeight) {
    // A whole number, since the inset is 0 and the cell is already rounded; the cast below loses
    // nothing.
    const double top = fieldToolbarBottomInset(hostWidth);
    const double room = fieldSheetMaxHeight(hostWidth, hostHeight);
    const double height = fieldSheetPanelHeight(room, heightFraction, contentHeight);
    return PanelRect{0, static_cast<int>(top), std::max(0, hostWidth),
                     static_cast<int>(std::floor(height))};
}

PanelRect bottomSheetPanel(int hostWidth, int hostHeight, std::optional<double> share,
                           int contentHeight) {
    const double room = fieldSheetMaxHeight(hostWidth, hostHeight);
    // The share is of the whole host, not of the free room: 0.9 of 800 asks for 720, but a bar of
    // 112 cuts it to 688.
    const double wanted = share ? *share * hostHeight : static_cast<double>(contentHeight);
    const int height = static_cast<int>(std::floor(std::clamp(wanted, 0.0, room)));
    // Placed from the rounded height, so the panel ends exactly on the host's lower edge.
    return PanelRect{0, hostHeight - height, std::max(0, hostWidth), height};
}

PanelRect centredDialogPanel(int hostWidth, int hostHeight, int contentWidth, int contentHeight,
                             int contentMinWidth) {
    constexpr int kMargin = 24;
    constexpr int kMinWidth = 280;
    constexpr int kMaxWidth = 560;
    const int roomWidth = std::max(0, hostWidth - 2 * kMargin);
    const int roomHeight = std::max(0, hostHeight - 2 * kMargin);
    // Content 900 wide gives 560, or 700 if its least width is 700. The room comes last: a host of
    // 300 leaves 252, even below the minimum of 280.
    const int width = std::min(
        std::max(std::clamp(contentWidth, kMinWidth, kMaxWidth), contentMinWidth), roomWidth);
    const int height = std::clamp(contentHeight, 0, roomHeight);
    return PanelRect{(hostWidth - width) / 2, (hostHeight - height) / 2, width, height};
}

}  // namespace korvalt
