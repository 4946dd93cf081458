/*
 * Builds the summary table widget from hand-made rows, shows it and lets the event loop settle
 * before reading anything, since sizes and column positions are settled only after layout. Inner
 * widgets are found by object name, so the tests depend on those names rather than on the widget's
 * structure. Cell texts and colours come from the table's items, while heading alignment is
 * measured on pixels grabbed from the header. With no rows, a note label takes the table's place.
 */
#include "app/views/landmark_hunt_summary_table.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>
#include <utility>

#include "app/tests/support/ui_test_harness.h"
#include "app/views/sheet_style.h"

namespace korvalt {
namespace {

// Row 1 has id 11 and sequence 2 and is expected to show "L2", so the label comes from the
// sequence and not from the id.
std::vector<LandmarkHuntSummaryRow> huntRows() {
    std::vector<LandmarkHuntSummaryRow> rows(4);
    for (int i = 0; i < 4; ++i) {
        rows[i].landmarkId = 10 + i;
        rows[i].sequence = i + 1;
    }
    rows[0].found = true;
    rows[0].attemptCount = 1;
    rows[0].foundAtSec = 84.25;
    rows[0].hitResidualM = 4.26;
    rows[1].found = true;
    rows[1].attemptCount = 3;
    rows[1].missCount = 2;
    rows[1].foundAtSec = 190;
    // 9.96 is expected as "10.0", so rounding to one decimal has to carry into a new digit.
    rows[1].hitResidualM = 9.96;
    rows[1].bestMissExcessM = 23.4;
    rows[2].attemptCount = 2;
    rows[2].missCount = 2;
    rows[2].orderViolationCount = 1;
    rows[2].bestMissExcessM = 10.0;
    // Unset values must show as a dash in columns 5 to 7, even though the landmark counts as
    // found.
    rows[3].found = true;  // found, but without a time, residual or excess
    return rows;
}

TEST(LandmarkHuntSummaryTableTest, OneRowPerLandmarkWithColouredStates) {
    LandmarkHuntSummaryTable view(huntRows(), UiCopy::of(HelpLang::en));
    view.resize(420, 200);
    view.show();
    ui_test::settle();
    auto* table = ui_test::findByName<QTableWidget>(&view, QStringLiteral("huntSummaryTable"));
    // A fatal assertion, because the lines below dereference the pointer.
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 4);
    ASSERT_EQ(table->columnCount(), 8);
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("Att."));
    // item() returns null for a cell that was never filled, so this lambda may be used only on
    // cells that hold an item.
    const auto cell = [&](int r, int c) { return table->item(r, c)->text().toStdString(); };
    EXPECT_EQ(cell(1, 0), "L2");
    EXPECT_EQ(cell(1, 6), "10.0");
    EXPECT_EQ(cell(2, 7), "10");
    EXPECT_EQ(cell(3, 5), "—");
    EXPECT_EQ(cell(3, 6), "—");
    EXPECT_EQ(cell(3, 7), "—");
    // The colour follows the found flag: row 0 is found and row 2 is not. rgba() includes alpha,
    // so the constants start with FF.
    EXPECT_EQ(table->item(0, 1)->foreground().color().rgba(), 0xFFEF5350u);
    EXPECT_EQ(table->item(2, 1)->foreground().color().rgba(), 0xFFFFB300u);
    EXPECT_EQ(cell(2, 1), "pending");
    // Eight columns do not fit in 420 px: the table scrolls sideways instead of squeezing.
    EXPECT_GT(table->horizontalHeader()->length(), table->viewport()->width());
    ui_test::screenshot(&view, "landmark_hunt_summary_table");

    LandmarkHuntSummaryTable wide(huntRows(), UiCopy::of(HelpLang::ru));
    wide.resize(640, 200);
    wide.show();
    ui_test::settle();
    ui_test::screenshot(&wide, "landmark_hunt_summary_table_ru");
}

// Where a heading's glyphs stand in its section: the blank columns left and right of them.
std::pair<int, int> headingGaps(QTableWidget* table, int column) {
    // Scans the grabbed header for bright pixels between the section's outermost columns. With a
    // width of 100 and glyphs from x = 10 to 49, the result is {10, 50}. A section without bright
    // pixels keeps the starting values and returns {width, width}.
    QHeaderView* header = table->horizontalHeader();
    const QImage image = header->grab().toImage();
    const int left = header->sectionViewportPosition(column);
    const int width = header->sectionSize(column);
    int first = width;
    int last = -1;
    for (int x = 1; x < width - 1; ++x) {
        for (int y = 0; y < image.height() - 2; ++y) {  // above the bottom rule
            if (qGray(image.pixel(left + x, y)) > 128) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, width - 1 - last};
}

// A column is as wide as its widest text, so a heading shows its alignment only over wider
// cells: "pending" under "Status", a seven-digit count under "Att.".
TEST(LandmarkHuntSummaryTableTest, HeadingsFollowTheirCellsToTheLeftOrRight) {
    std::vector<LandmarkHuntSummaryRow> rows(1);
    rows[0].sequence = 1;
    rows[0].attemptCount = 1234567;
    LandmarkHuntSummaryTable view(rows, UiCopy::of(HelpLang::en));
    // headingGaps counts pixels brighter than mid grey as glyphs, so it needs light text on a dark
    // header, which this style supplies.
    view.setStyleSheet(darkSheetStyle(OverlayPlacement::bottom));
    view.resize(640, 120);
    view.show();
    ui_test::settle();
    auto* table = ui_test::findByName<QTableWidget>(&view, QStringLiteral("huntSummaryTable"));
    ASSERT_NE(table, nullptr);
    const auto [statusLeft, statusRight] = headingGaps(table, 1);
    EXPECT_LE(statusLeft, 14);
    // Centred text would leave nearly equal gaps. Requiring more than 4 px of difference rules
    // that out: gaps of 8 and 30 pass, 19 and 19 do not.
    EXPECT_GT(statusRight, statusLeft + 4);
    const auto [countLeft, countRight] = headingGaps(table, 2);
    EXPECT_LE(countRight, 14);
    EXPECT_GT(countLeft, countRight + 4);
}

TEST(LandmarkHuntSummaryTableTest, NoRowsShowTheNoteInstead) {
    LandmarkHuntSummaryTable view({}, UiCopy::of(HelpLang::ru));
    view.resize(400, 120);
    view.setStyleSheet(QStringLiteral("background-color: #121212;"));
    view.show();
    ui_test::settle();
    EXPECT_EQ(ui_test::findByName<QTableWidget>(&view, QStringLiteral("huntSummaryTable")),
              nullptr);
    auto* note = ui_test::findByName<QLabel>(&view, QStringLiteral("huntSummaryEmpty"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Нет planned LM для сводки"));
    ui_test::screenshot(&view, "landmark_hunt_summary_empty");
}

}  // namespace
}  // namespace korvalt
