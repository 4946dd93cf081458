#include "app/view_models/field_sheet_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/view_models/icon_id.h"

namespace korvalt {
namespace {

TEST(FieldSheetLayoutTest, PanelHeightKeepsItsMinimumOnlyWhileThereIsRoomForIt) {
    struct Case {
        std::optional<double> fraction;
        double maxHeight;
        double content;
        double expected;
    };
    const Case cases[] = {
        {0.9, 600, 0, 540},
        {0.1, 600, 0, 180},    // the minimum, not 60
        {0.9, 150, 0, 150},    // a low window: all the room there is, never more
        {0.5, 566, 420, 420},  // content taller than the share: as tall as the content
        {0.5, 566, 900, 566},  // ... up to the room, where it scrolls
        {0.5, 566, 200, 283},  // shorter content keeps the share
        {0.5, 0, 0, 0},
        {0.5, -20, 0, 0},
        {std::nullopt, 600, 120, 120},   // short content, short panel
        {std::nullopt, 600, 2000, 600},  // tall content stops at the limit
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(fieldSheetPanelHeight(c.maxHeight, c.fraction, c.content), c.expected)
            << c.fraction.value_or(-1) << " of " << c.maxHeight;
    }
}

TEST(FieldSheetLayoutTest, SheetsStartWhereTheWholePixelBarEnds) {
    EXPECT_EQ(toolbarCellPixels(384), 44);
    EXPECT_DOUBLE_EQ(fieldToolbarBottomInset(384), 88);
    EXPECT_DOUBLE_EQ(fieldToolbarBottomInset(1000), 124);  // cell 61.73 rounds to 62
    EXPECT_DOUBLE_EQ(fieldToolbarBottomInset(384, 24), 112);
    EXPECT_DOUBLE_EQ(fieldSheetMaxHeight(384, 800), 712);
    EXPECT_DOUBLE_EQ(fieldSheetMaxHeight(384, 800, 0, 300), 412);
    EXPECT_DOUBLE_EQ(fieldSheetMaxHeight(384, 60), 0);  // a host lower than the bar

    EXPECT_EQ(fieldSheetPanel(384, 800, 0.5, 10), (PanelRect{0, 88, 384, 356}));
    EXPECT_EQ(fieldSheetPanel(384, 800, std::nullopt, 100), (PanelRect{0, 88, 384, 100}));
    EXPECT_EQ(fieldSheetPanel(384, 60, 0.5, 100).height, 0);
}

TEST(FieldSheetLayoutTest, BottomSheetsAndDialogsStayInsideTheHost) {
    EXPECT_EQ(bottomSheetPanel(800, 600, std::nullopt, 200), (PanelRect{0, 400, 800, 200}));
    EXPECT_EQ(bottomSheetPanel(800, 600, 0.5, 200), (PanelRect{0, 300, 800, 300}));
    // Never above the bar (124 px at this width).
    EXPECT_EQ(bottomSheetPanel(800, 600, 0.95, 0), (PanelRect{0, 124, 800, 476}));
    EXPECT_EQ(centredDialogPanel(800, 600, 100, 120), (PanelRect{260, 240, 280, 120}));
    EXPECT_EQ(centredDialogPanel(800, 600, 900, 900), (PanelRect{120, 24, 560, 552}));
    EXPECT_EQ(centredDialogPanel(200, 100, 300, 80), (PanelRect{24, 24, 152, 52}));
    // Never narrower than the content's least width, above the hint and the cap alike, while
    // the host has room.
    EXPECT_EQ(centredDialogPanel(800, 600, 100, 120, 364), (PanelRect{218, 240, 364, 120}));
    EXPECT_EQ(centredDialogPanel(800, 600, 100, 120, 600), (PanelRect{100, 240, 600, 120}));
    EXPECT_EQ(centredDialogPanel(400, 600, 100, 120, 364), (PanelRect{24, 240, 352, 120}));
}

TEST(IconIdTest, EveryIconHasItsOwnName) {
    std::set<std::string> names;
    for (const IconId id : kAllIcons) {
        names.emplace(iconName(id));
    }
    EXPECT_EQ(names.size(), kAllIcons.size());
    EXPECT_FALSE(names.contains("unknown"));
}

}  // namespace
}  // namespace korvalt
