/*
 * Opens the two picker sheets over a real screen stack and reads back what they draw and what they
 * answer. Every test hands in a callback that appends to a vector, so the vector's size tells how
 * often a sheet has answered and its entries tell what. A click on a row answers with that row's
 * choice, while a dismissal answers std::nullopt. With at most one next choice the next picker
 * answers without showing anything, whereas the cube picker opens even for a single cube.
 */
#include "app/views/scenario_picker_sheets.h"

#include <QLabel>
#include <QPushButton>

#include "app/tests/views/stack_fixture.h"

namespace korvalt {
namespace {

ScenarioNextChoice skipChoice() {
    return {std::nullopt, "Skip this cube", true};
}
ScenarioNextChoice cubeChoice(const std::string& id) {
    return {id, "Go to " + id, false};
}

CubeDef cube(const std::string& id, const std::string& key) {
    CubeDef def;
    def.id = id;
    def.i18nKey = key;
    return def;
}

class ScenarioPickerSheetsTest : public StackFixture {
  protected:
    QWidget* sheet(const QString& name) const {
        return ui_test::findByName<QWidget>(&stack_, name);
    }

    // The heading (marked "# ") and the rows of a sheet, top to bottom.
    std::vector<std::string> lines(QWidget* content) const {
        // Pairs each text with its y so that the result follows the layout and not the order of
        // creation. y() is relative to the direct parent, so this holds only while the heading and
        // the rows sit in the same container.
        std::vector<std::pair<int, std::string>> found;
        for (QWidget* w : content->findChildren<QWidget*>()) {
            if (w->objectName() == QStringLiteral("pickerHeading")) {
                found.emplace_back(w->y(), "# " + static_cast<QLabel*>(w)->text().toStdString());
            } else if (w->objectName().startsWith(QStringLiteral("pickerRow"))) {
                // A button's text doubles an ampersand to show it literally, since a single one
                // marks a shortcut key. Undoing it turns "Map plan && course" back into "Map plan
                // & course".
                found.emplace_back(
                    w->y(), static_cast<QPushButton*>(w)->text().replace("&&", "&").toStdString());
            }
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& entry : found) {
            out.push_back(entry.second);
        }
        return out;
    }

    // Holds a title for cube.cp01 and deliberately none for cube.cf07, so one cube shows its title
    // and the other falls back to its key.
    const ScenarioCopy copy_{{{"pick.parallel.branch", "Pick the branch to do first"},
                              {"cube.cp01.title", "Map plan & course"}}};
};

TEST_F(ScenarioPickerSheetsTest, NoneOrOneChoiceAnswersAtOnceWithoutASheet) {
    // An empty list must answer std::nullopt, and a list of one must answer that very choice.
    for (const auto& [choices, expected] :
         std::vector<std::pair<std::vector<ScenarioNextChoice>, std::optional<ScenarioNextChoice>>>{
             {{}, std::nullopt}, {{cubeChoice("CP03")}, cubeChoice("CP03")}}) {
        std::vector<std::optional<ScenarioNextChoice>> answers;
        showScenarioNextPickerSheet(
            *home_, choices, copy_,
            [&answers](std::optional<ScenarioNextChoice> c) { answers.push_back(c); });
        // Synchronously: before the event loop has run at all.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], expected);
        EXPECT_EQ(stack_.overlays().count(), 0);
        EXPECT_EQ(sheet(QStringLiteral("nextPickerSheet")), nullptr);
    }
}

TEST_F(ScenarioPickerSheetsTest, NextChoicesListedInOrderAndAClickChoosesOne) {
    std::vector<std::optional<ScenarioNextChoice>> answers;
    // Both openings push into the same vector, so its size goes from 1 after the row click to 2
    // after the barrier click.
    auto open = [&] {
        showScenarioNextPickerSheet(
            *home_, {skipChoice(), cubeChoice("CP02")}, copy_,
            [&answers](std::optional<ScenarioNextChoice> c) { answers.push_back(c); });
        ui_test::settle();
    };
    open();
    QWidget* content = sheet(QStringLiteral("nextPickerSheet"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(lines(content), (std::vector<std::string>{"# Pick the branch to do first",
                                                        "Skip this cube", "Go to CP02"}));
    EXPECT_TRUE(answers.empty());
    ui_test::screenshot(&stack_, "scenario_next_picker_sheet");

    auto* first = ui_test::findByName<QPushButton>(content, QStringLiteral("pickerRow0"));
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first, Qt::LeftButton);
    ui_test::settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], skipChoice());
    EXPECT_EQ(stack_.overlays().count(), 0);

    // A click on the barrier below the panel answers nothing.
    open();
    clickAt(QPoint(200, 760));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], std::nullopt);
    EXPECT_EQ(stack_.overlays().count(), 0);
}

TEST_F(ScenarioPickerSheetsTest, OneCubeStillOpensAndWaitsAndUntitledCubesShowTheirKey) {
    std::vector<std::optional<CubeDef>> answers;
    // With std::nullopt as the heading no "# " line appears, so the list read back is the single
    // row.
    showCubePickerSheet(*home_, copy_, {cube("CP01", "cube.cp01")}, std::nullopt,
                        [&answers](std::optional<CubeDef> c) { answers.push_back(c); });
    ui_test::settle();
    QWidget* content = sheet(QStringLiteral("cubePickerSheet"));
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(lines(content), (std::vector<std::string>{"Map plan & course"}));
    // Closing from code counts as no choice. The content pointer is stale from here on, which is
    // why the second sheet is looked up afresh.
    stack_.overlays().top()->dismiss();
    ui_test::settle();
    EXPECT_EQ(answers, (std::vector<std::optional<CubeDef>>{std::nullopt}));

    showCubePickerSheet(*home_, copy_, {cube("CP01", "cube.cp01"), cube("CF07", "cube.cf07")},
                        "Pick the next cube",
                        [&answers](std::optional<CubeDef> c) { answers.push_back(c); });
    ui_test::settle();
    content = sheet(QStringLiteral("cubePickerSheet"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(lines(content),
              (std::vector<std::string>{"# Pick the next cube", "Map plan & course", "cube.cf07"}));
    ui_test::screenshot(&stack_, "cube_picker_sheet");
    // Rows are numbered from zero, so pickerRow1 is the second cube, CF07.
    QTest::mouseClick(ui_test::findByName<QPushButton>(content, QStringLiteral("pickerRow1")),
                      Qt::LeftButton);
    ui_test::settle();
    ASSERT_EQ(answers.size(), 2u);
    // Must stop the test on an empty answer, because the next line dereferences it.
    ASSERT_TRUE(answers[1].has_value());
    EXPECT_EQ(answers[1]->id, "CF07");
}

}  // namespace
}  // namespace korvalt
