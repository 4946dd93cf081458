#include "app/views/landmark_hunt_summary_table.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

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
    rows[1].hitResidualM = 9.96;
    rows[1].bestMissExcessM = 23.4;
    rows[2].attemptCount = 2;
    rows[2].missCount = 2;
    rows[2].orderViolationCount = 1;
    rows[2].bestMissExcessM = 10.0;
    rows[3].found = true;  // found, but without a time, residual or excess
    return rows;
}

TEST(LandmarkHuntSummaryTableTest, OneRowPerLandmarkWithColouredStates) {
    LandmarkHuntSummaryTable view(huntRows(), UiCopy::of(HelpLang::en));
    view.resize(420, 200);
    view.show();
    ui_test::settle();
    auto* table = ui_test::findByName<QTableWidget>(&view, QStringLiteral("huntSummaryTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 4);
    ASSERT_EQ(table->columnCount(), 8);
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("Att."));
    const auto cell = [&](int r, int c) { return table->item(r, c)->text().toStdString(); };
    EXPECT_EQ(cell(1, 0), "L2");
    EXPECT_EQ(cell(1, 6), "10.0");
    EXPECT_EQ(cell(2, 7), "10");
    EXPECT_EQ(cell(3, 5), "—");
    EXPECT_EQ(cell(3, 6), "—");
    EXPECT_EQ(cell(3, 7), "—");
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
