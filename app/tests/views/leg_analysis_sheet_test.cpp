/*
 * Opens the leg analysis sheet over a stack of overlays, drives it with real key and mouse events,
 * and checks what it reports through its callbacks. Each callback appends a word to one event log,
 * so a single comparison covers both which callbacks ran and in what order. The sheet is looked up
 * afresh for each access, because closing and reopening it replaces its widgets.
 */
#include "app/views/leg_analysis_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/tests/views/stack_fixture.h"
#include "base/text.h"

namespace korvalt {
namespace {

class LegAnalysisSheetTest : public StackFixture {
  protected:
    // The callbacks capture the fixture and run long after this method returns. Leg index 2 is
    // shown as "Leg 3".
    void open(std::optional<std::string> comment = std::nullopt, bool russian = false,
              std::vector<LegParticipantTime> participants = {}) {
        LegAnalysisSheetInput input;
        input.comment = std::move(comment);
        input.russian = russian;
        input.leg = {2, 65.4, 60};
        input.participants = std::move(participants);
        input.saveComment = [this](const std::string& text) { events_.push_back("save:" + text); };
        input.playFromHere = [this] {
            // Play must find the sheet gone.
            events_.push_back(stack_.overlays().count() == 0 ? "play" : "play-under-sheet");
        };
        showLegAnalysisSheet(*home_, std::move(input), [this] { events_.push_back("closed"); });
        ui_test::settle();
    }

    // Looked up on each call, so after a second open() it finds the new sheet's field.
    QLineEdit* comment() const {
        return ui_test::findByName<QLineEdit>(&stack_, QStringLiteral("legComment"));
    }
    void click(const char* name) {
        auto* button = ui_test::findByName<QPushButton>(&stack_, QString::fromLatin1(name));
        // A fatal assertion leaves only this helper, and the calling test goes on, so the button
        // name is added to the message.
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        ui_test::settle();
    }

    // Not cleared between two open() calls in one test, so later entries follow the earlier ones.
    std::vector<std::string> events_;
};

TEST_F(LegAnalysisSheetTest, SaveStoresTheTrimmedCommentAndCloses) {
    open();
    ASSERT_NE(comment(), nullptr);
    auto* line = ui_test::findByName<QLabel>(&stack_, QStringLiteral("legComparison"));
    ASSERT_NE(line, nullptr);
    // 65.4 s shows as 1:05 against 1:00. The 8% fits whole seconds, 5 / 60 = 8.3%, whereas 5.4 /
    // 60 would give 9%.
    EXPECT_EQ(line->text().toStdString(), "Mine: 1:05 · best: 1:00 · +5s (8%)");
    EXPECT_EQ(ui_test::findByName<QLabel>(&stack_, QStringLiteral("sheetTitle"))->text(),
              QStringLiteral("Leg 3"));

    QTest::keyClicks(comment(), QStringLiteral("  ok  "));
    click("saveButton");
    EXPECT_EQ(events_, (std::vector<std::string>{"save:ok", "closed"}));
    EXPECT_EQ(stack_.overlays().count(), 0);
}

TEST_F(LegAnalysisSheetTest, PlaySavesFirstAndStartsOnceTheSheetHasGone) {
    open(std::string("old note"));
    EXPECT_EQ(comment()->text(), QStringLiteral("old note"));
    click("playButton");
    // "play" rather than "play-under-sheet" proves that the overlay count was already 0 when
    // playback started, although the closed callback comes after it.
    EXPECT_EQ(events_, (std::vector<std::string>{"save:old note", "play", "closed"}));

    open(std::string("   "));  // only blanks: stored as empty
    click("saveButton");
    // Entries 0 to 2 belong to the first opening, so index 3 is this save.
    EXPECT_EQ(events_.at(3), "save:");
}

TEST_F(LegAnalysisSheetTest, ClosingAnyOtherWaySavesNothing) {
    open(std::string("keep"));
    QTest::keyClicks(comment(), QStringLiteral(" more"));
    clickAt(QPoint(200, 40));  // the barrier above the sheet
    EXPECT_EQ(events_, (std::vector<std::string>{"closed"}));

    open();
    // The key goes straight to the top overlay, so the result doesn't depend on which widget has
    // the focus.
    QTest::keyClick(stack_.overlays().top(), Qt::Key_Escape);
    ui_test::settle();
    EXPECT_EQ(events_, (std::vector<std::string>{"closed", "closed"}));
    EXPECT_EQ(stack_.overlays().count(), 0);
}

TEST_F(LegAnalysisSheetTest, APastedCommentKeepsTwoHundredCharacters) {
    open();
    // U+0436 takes two bytes in UTF-8, so a limit counted in bytes would cut the text at 100
    // letters instead of 200.
    QApplication::clipboard()->setText(QString(250, QChar(0x0436)));
    comment()->setFocus();
    comment()->paste();
    ui_test::settle();
    EXPECT_EQ(utf8Length(comment()->text().toStdString()), 200u);
    EXPECT_EQ(comment()->text(), QString(200, QChar(0x0436)));
    // A letter beyond the limit is refused as well.
    QTest::keyClicks(comment(), QStringLiteral("x"));
    EXPECT_EQ(comment()->text().size(), 200);
    click("saveButton");
    ASSERT_FALSE(events_.empty());
    // substr(5) drops the "save:" prefix.
    EXPECT_EQ(utf8Length(events_[0].substr(5)), 200u);
}

TEST_F(LegAnalysisSheetTest, RussianSheetWithParticipants) {
    open(std::string("Обход по дороге"), true,
         {{"Иванов", 58.2}, {"Smith", 61}, {"A participant with a long name", 3600}});
    EXPECT_EQ(
        ui_test::findByName<QLabel>(&stack_, QStringLiteral("legComparison"))->text().toStdString(),
        "Моё: 1:05 · лучший: 1:00 · +5s (8%)");
    // A bottom sheet: its panel ends on the window's bottom edge.
    EXPECT_EQ(panelRect().bottom(), stack_.height() - 1);
    ui_test::screenshot(&stack_, "leg_analysis_sheet");
}

}  // namespace
}  // namespace korvalt
