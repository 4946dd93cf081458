/*
 * Lays out the field toolbar from a model and checks its sizes, cell order, enabled states,
 * colours and tap handlers, then checks the points of the compass dial. A counting model supplies
 * handlers that only raise a counter, so tapping the laid-out cells shows which of them are live.
 * The layout is a snapshot: after changing the model a test has to call layoutFieldTopBar() again
 * to see the effect. The dial geometry is tested separately, from a size and two optional angles.
 */
#include "app/view_models/field_top_bar_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/view_models/compass_dial_geometry.h"

namespace korvalt {
namespace {

using Kind = TopBarCellKind;

// Reduces a layout to its cell kinds, so one vector comparison covers presence, absence and order
// together.
std::vector<Kind> kinds(const FieldTopBarLayout& layout) {
    std::vector<Kind> out;
    for (const TopBarCell& cell : layout.cellsInOrder()) {
        out.push_back(cell.kind);
    }
    return out;
}

// A model whose every callback counts its calls.
struct CountedModel {
    // The handlers capture `this`, so the object must stay where it was built: a copy's handlers
    // would still count in the original. onParal is left unset, which keeps that cell disabled
    // until a test provides it.
    CountedModel() {
        model.onExit = [this] { ++calls; };
        model.onBack = [this] { ++calls; };
        model.onNext = [this] { ++calls; };
        model.onExport = [this] { ++calls; };
        model.onSettings = [this] { ++calls; };
        model.onHelp = [this] { ++calls; };
        model.canBack = model.canNext = model.canExport = true;
        model.cubeCode = "CP01";
    }
    // The tap handler also captures `this`, so an action must not be tapped after its CountedModel
    // is gone.
    FieldAction action(std::string label, bool enabled = true, bool selected = false) {
        return {enabled, IconId::add, std::move(label), [this] { ++calls; }, selected};
    }
    FieldTopBarModel model;
    int calls = 0;
};

TEST(FieldTopBarLayoutTest, SizesAtWidth384AndFontsFollowTheCell) {
    CountedModel m;
    const FieldTopBarLayout two = layoutFieldTopBar(m.model, 384);
    EXPECT_DOUBLE_EQ(two.cellSize, 44.09448818897638);
    // Two rows of cells, 2 * 44.094. Each pixel size is the fractional size rounded to a whole
    // number: 44, 88 and 74.
    EXPECT_DOUBLE_EQ(two.height, 88.18897637795276);
    EXPECT_DOUBLE_EQ(two.dialSize, 74.33070866141732);
    EXPECT_EQ(two.cellPixels, 44);
    EXPECT_EQ(two.heightPixels, 88);
    EXPECT_EQ(two.dialPixels, 74);
    // The label font is at its upper limit here. About 0.22 of the cell would be 9.7, while the
    // narrow bar below stays under the limit with 6.98.
    EXPECT_DOUBLE_EQ(two.labelFontSize, 8.5);
    EXPECT_NEAR(two.cubeCodeFontSize, 14.99, 0.005);

    m.model.compact = true;
    const FieldTopBarLayout one = layoutFieldTopBar(m.model, 384);
    // The compact bar is one cell plus 4, so 48.094, and it has no dial.
    EXPECT_DOUBLE_EQ(one.height, 48.09448818897638);
    EXPECT_EQ(one.heightPixels, 48);
    EXPECT_EQ(one.dialPixels, 0);

    const FieldTopBarLayout narrow = layoutFieldTopBar(m.model, 200);  // c = 31.75
    EXPECT_NEAR(narrow.labelFontSize, 6.98, 0.005);
    // The cube code font is at its lower limit: 0.34 of the cell gives 14.99 at width 384, but
    // only 10.8 for a cell of 31.75, which is raised to 11.
    EXPECT_DOUBLE_EQ(narrow.cubeCodeFontSize, 11);
}

TEST(FieldTopBarLayoutTest, CellsInOrderForEachLayout) {
    struct Case {
        bool compact;
        bool showParal;
        int actions;
        std::vector<Kind> expected;
    };
    // Paral goes between Back and Next, and only in the two-row bar. The compact bar also drops
    // Export. With no tools the two-row bar keeps an empty cell in their place, while the compact
    // bar leaves nothing there.
    const Case cases[]{
        {false,
         false,
         2,
         {Kind::exit, Kind::back, Kind::next, Kind::exportLog, Kind::cubeCode, Kind::tool,
          Kind::tool, Kind::settings, Kind::help}},
        {false,
         true,
         1,
         {Kind::exit, Kind::back, Kind::paral, Kind::next, Kind::exportLog, Kind::cubeCode,
          Kind::tool, Kind::settings, Kind::help}},
        {false,
         false,
         0,
         {Kind::exit, Kind::back, Kind::next, Kind::exportLog, Kind::cubeCode, Kind::empty,
          Kind::settings, Kind::help}},
        {true,
         true,
         2,
         {Kind::exit, Kind::back, Kind::next, Kind::cubeCode, Kind::tool, Kind::tool,
          Kind::settings, Kind::help}},
        {true,
         false,
         0,
         {Kind::exit, Kind::back, Kind::next, Kind::cubeCode, Kind::settings, Kind::help}},
    };
    for (const Case& c : cases) {
        CountedModel m;
        m.model.compact = c.compact;
        m.model.showParal = c.showParal;
        // The label is set in every case, so when it is missing from a layout the compact flag is
        // the cause.
        m.model.paceLabel = "x1.2";
        for (int i = 0; i < c.actions; ++i) {
            m.model.actions.push_back(m.action("Tool " + std::to_string(i)));
        }
        const FieldTopBarLayout layout = layoutFieldTopBar(m.model, 384);
        EXPECT_EQ(kinds(layout), c.expected)
            << "compact " << c.compact << " paral " << c.showParal << " actions " << c.actions;
        // The one-row bar has no dial, so no line under it either.
        EXPECT_EQ(layout.paceLabel.has_value(), !c.compact);
    }
    CountedModel m;
    m.model.compact = true;
    const FieldTopBarLayout one = layoutFieldTopBar(m.model, 384);
    EXPECT_EQ(one.cubeShare, 1);
    // The model has no tools here, and the tool area still keeps its share.
    EXPECT_EQ(one.toolShare, 2);
}

TEST(FieldTopBarLayoutTest, LabelsOfNineCharactersWidenTheirCell) {
    CountedModel m;
    // Two pairs of eight and nine characters, one Cyrillic and one Latin. Counting bytes would
    // give the first label 16 and widen its cell wrongly.
    m.model.actions = {m.action("Ориентир"), m.action("Ориентиры"), m.action("Landmark"),
                       m.action("Landmarks")};
    const FieldTopBarLayout layout = layoutFieldTopBar(m.model, 384);
    ASSERT_EQ(layout.toolCells.size(), 4u);
    EXPECT_TRUE(layout.toolCells[0].square);  // 8 letters, 16 bytes
    EXPECT_FALSE(layout.toolCells[1].square);
    EXPECT_TRUE(layout.toolCells[2].square);
    EXPECT_FALSE(layout.toolCells[3].square);
    // A labelled cell leaves room for its text, so the icon takes 0.36 of the cell, about 15.9,
    // against about 22.9 for a cell without a label.
    EXPECT_NEAR(layout.toolCells[0].iconSize, 0.36 * 44.09448818897638, 1e-9);
    // Settings has no label: a bigger icon.
    EXPECT_NEAR(layout.trailCells[0].iconSize, 0.52 * 44.09448818897638, 1e-9);
    // The tooltip names a cell that shows no label; labelled tools leave it empty.
    EXPECT_EQ(layout.trailCells[0].tooltip, "Settings");
    EXPECT_EQ(layout.trailCells[1].tooltip, "Help");
    EXPECT_TRUE(layout.toolCells[0].tooltip.empty());
}

TEST(FieldTopBarLayoutTest, EnabledRulesAndColours) {
    CountedModel m;
    m.model.canNext = false;   // Export follows Next even with canExport
    m.model.showParal = true;  // without onParal: shown, disabled
    // Four tools for four outcomes: selected and live, selected but disabled, enabled but without
    // a handler, and plain. The last flag in the braces is `selected`, the one before it the tap
    // handler.
    m.model.actions = {m.action("On", true, true),
                       m.action("Off", false, true),
                       {true, std::nullopt, "No tap", nullptr, false},
                       m.action("Plain")};
    FieldTopBarLayout layout = layoutFieldTopBar(m.model, 384);
    // The lambda captures `layout` by reference, so it also searches the new layout assigned
    // further down.
    const auto cell = [&](Kind kind) {
        for (const TopBarCell& c : layout.cellsInOrder()) {
            if (c.kind == kind) {
                return c;
            }
        }
        return TopBarCell{};
    };
    EXPECT_FALSE(cell(Kind::exportLog).enabled);
    EXPECT_FALSE(cell(Kind::next).enabled);
    EXPECT_FALSE(cell(Kind::paral).enabled);
    EXPECT_TRUE(cell(Kind::back).enabled);
    // A disabled cell carries no handler at all, so code that taps a cell needs to test only
    // onTap.
    EXPECT_FALSE(cell(Kind::exportLog).onTap);

    // A reference into the current layout: it must not be used after `layout` is assigned again
    // below, when the element may be replaced.
    const TopBarCell& selected = layout.toolCells[0];
    EXPECT_TRUE(selected.enabled);
    EXPECT_EQ(selected.surface, 0xFFFFEB3Bu);
    EXPECT_EQ(selected.content, 0xFFFF6D00u);
    // Disabled whatever `selected` says; without onTap a cell is disabled too.
    for (const TopBarCell* off : {&layout.toolCells[1], &layout.toolCells[2]}) {
        EXPECT_FALSE(off->enabled) << off->label;
        EXPECT_FALSE(off->selected) << off->label;
        EXPECT_EQ(off->surface, 0xFFE0E0E0u) << off->label;
        EXPECT_EQ(off->content, 0xFF9E9E9Eu) << off->label;
        EXPECT_FALSE(off->onTap) << off->label;
    }
    EXPECT_EQ(layout.toolCells[3].surface, 0xFFFFFFFFu);
    EXPECT_EQ(layout.cubeCell.content, 0xFFFF6D00u);

    // The flag turns the cube code and the live tools from orange to green. The disabled tool
    // keeps its grey, so the disabled state takes precedence over the flag.
    m.model.gpsFactCube = true;
    m.model.onParal = [&m] { ++m.calls; };
    // canExport has been true from the start, so restoring canNext alone brings Export back.
    m.model.canNext = true;
    m.model.cubeCode.reset();
    layout = layoutFieldTopBar(m.model, 384);
    EXPECT_TRUE(cell(Kind::paral).enabled);
    EXPECT_TRUE(cell(Kind::exportLog).enabled);
    EXPECT_EQ(layout.toolCells[3].content, 0xFF2E7D32u);
    EXPECT_EQ(layout.toolCells[1].content, 0xFF9E9E9Eu);
    EXPECT_EQ(layout.cubeCell.content, 0xFF2E7D32u);
    // Without a cube code the cell stays in the bar and shows a dash.
    EXPECT_EQ(layout.cubeCell.label, "\u2014");
    EXPECT_FALSE(layout.cubeCell.onTap);  // not tappable

    // The counter is still 0 here, so a total of 9 also proves that neither layout call ran a
    // handler.
    for (const TopBarCell& c : layout.cellsInOrder()) {
        if (c.onTap) {
            c.onTap();
        }
    }
    // Exit, Back, Paral, Next, Export, the two live tools, Settings, Help.
    EXPECT_EQ(m.calls, 9);
}

TEST(CompassDialGeometryTest, NeedleAndMapNorthArrowTurnClockwise) {
    const CompassDialGeometry still = compassDialGeometry(74, std::nullopt, std::nullopt);
    // The centre is 37 and the needle stops 0.5 short of the edge. Its half width is 0.22 of its
    // length, 0.22 * 36.5 = 8.03. Screen y grows downwards, so the north tip at y = 0.5 is at the
    // top.
    EXPECT_DOUBLE_EQ(still.needleLength, 36.5);
    EXPECT_NEAR(still.needleHalfWidth, 8.03, 1e-9);
    EXPECT_EQ(still.north[0], (DialPoint{37, 0.5}));
    EXPECT_EQ(still.south[0], (DialPoint{37, 73.5}));
    EXPECT_NEAR(still.north[1].x, 37 - 8.03, 1e-9);
    EXPECT_NEAR(still.dotRadius, 2.59, 1e-9);
    EXPECT_FALSE(still.mapNorthArrow.has_value());

    // The first angle turns the needle and the second the map north arrow, independently of each
    // other. At 90° the north tip moves from the top to the right edge, which is clockwise on
    // screen.
    const CompassDialGeometry east = compassDialGeometry(74, 90.0, 30.0);
    EXPECT_NEAR(east.north[0].x, 73.5, 1e-9);
    EXPECT_NEAR(east.north[0].y, 37, 1e-9);
    EXPECT_NEAR(east.south[0].x, 0.5, 1e-9);
    ASSERT_TRUE(east.mapNorthArrow.has_value());
    const double l = 33.5;
    EXPECT_DOUBLE_EQ(east.arrowLength, l);
    const auto& arrow = *east.mapNorthArrow;
    const double s = 0.5;                  // sin 30°
    const double co = std::sqrt(3.0) / 2;  // cos 30°
    // Sine goes to x and cosine is subtracted from y because y grows downwards: the tip lies at
    // about (53.75, 7.99).
    EXPECT_NEAR(arrow[0].x, 37 + l * s, 1e-9);
    EXPECT_NEAR(arrow[0].y, 37 - l * co, 1e-9);
    // The left shoulder (−0.12 L, −0.15 L) turned by 30°.
    EXPECT_NEAR(arrow[1].x, 37 + (-0.12 * l) * co - (-0.15 * l) * s, 1e-9);
    // With y pointing down, a clockwise turn is x * cos - y * sin and x * sin + y * cos. For the
    // offset (-4.02, -5.025) that gives about (-0.97, -6.36), so the shoulder lies near (36.03,
    // 30.64).
    EXPECT_NEAR(arrow[1].y, 37 + (-0.12 * l) * s + (-0.15 * l) * co, 1e-9);
    // The third point is the dial's centre and does not move with the angle.
    EXPECT_EQ(arrow[2], (DialPoint{37, 37}));
    EXPECT_NEAR(arrow[3].x, 37 + (0.12 * l) * co - (-0.15 * l) * s, 1e-9);

    // A heading that is not a number draws as none.
    const CompassDialGeometry odd =
        compassDialGeometry(74, std::numeric_limits<double>::quiet_NaN(), std::nullopt);
    // NaN has to be caught before the trigonometry: it would spread into the points, and a NaN
    // coordinate never compares equal.
    EXPECT_EQ(odd.north[0], still.north[0]);
}

}  // namespace
}  // namespace korvalt
