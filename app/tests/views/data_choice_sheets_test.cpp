/*
 * Opens the metric import, compare participants and memorial picker sheets over a home screen,
 * works their controls and checks what each hands to its callback. Each sheet answers with an
 * optional: an engaged value, even an empty one, means the user confirmed a choice, and nullopt
 * means the sheet was cancelled or dismissed. The tests collect these answers in local variables
 * captured by reference and compare them after the sheet has closed.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "app/tests/view_models/support/activity_fixtures.h"
#include "app/tests/views/stack_fixture.h"
#include "app/views/compare_participants_sheet.h"
#include "app/views/memorial_picker_sheet.h"
#include "app/views/metric_import_sheet.h"
#include "core/import/activity_import.h"

namespace korvalt {
namespace {

class DataChoiceSheetsTest : public StackFixture {
  protected:
    // Looks only among the overlays, so a widget of the home screen with the same name is not
    // matched. It uses EXPECT because an ASSERT cannot stand in a function that returns a value;
    // the failure names the widget before a caller uses the null pointer.
    template <class T>
    T* find(const QString& name) {
        T* found = ui_test::findByName<T>(&stack_.overlays(), name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // For names that repeat in every row, such as "name" and "detail" in the memorial list, where
    // a search from the top could return another row's label.
    template <class T>
    T* findIn(QWidget* root, const QString& name) {
        T* found = ui_test::findByName<T>(root, name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
};

TEST_F(DataChoiceSheetsTest, MetricImportKeepsWhatIsLeftChecked) {
    const ImportedActivity fit = importGpxOrFit(activity_fixtures::fitWithHeartRateAndCadence(20));
    std::vector<std::optional<MetricChannelSet>> results;
    showMetricImportSheet(*home_, UiCopy::of(HelpLang::en), fit,
                          [&](std::optional<MetricChannelSet> r) { results.push_back(r); });
    ui_test::settle();
    ui_test::screenshot(&stack_, "metric_import_sheet");
    QCheckBox* lat = find<QCheckBox>(QStringLiteral("channel_lat"));
    // Latitude is locked on: it is checked but cannot be unchecked, so it has to be in the applied
    // set whatever the user clicks.
    EXPECT_FALSE(lat->isEnabled());
    EXPECT_TRUE(lat->isChecked());
    QCheckBox* hr = find<QCheckBox>(QStringLiteral("channel_hr"));
    EXPECT_EQ(hr->text(), QStringLiteral("Heart rate (bpm)"));
    EXPECT_TRUE(hr->isEnabled() && hr->isChecked());
    hr->click();
    lat->click();  // disabled: no change
    find<QPushButton>(QStringLiteral("applyButton"))->click();
    ui_test::settle();
    // An ASSERT, because the lines below index results and would read past its end if no answer
    // had come.
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].has_value());
    EXPECT_FALSE(results[0]->contains(MetricChannelId::hr));
    EXPECT_TRUE(results[0]->contains(MetricChannelId::cad));
    EXPECT_TRUE(results[0]->contains(MetricChannelId::lat));

    // The same sheet is opened twice more, to be left once through the barrier and once through
    // Cancel. Both have to report nullopt, not an empty set.
    showMetricImportSheet(*home_, UiCopy::of(HelpLang::en), fit,
                          [&](std::optional<MetricChannelSet> r) { results.push_back(r); });
    ui_test::settle();
    clickAt(QPoint(192, 790));  // the barrier
    showMetricImportSheet(*home_, UiCopy::of(HelpLang::en), fit,
                          [&](std::optional<MetricChannelSet> r) { results.push_back(r); });
    ui_test::settle();
    find<QPushButton>(QStringLiteral("cancelButton"))->click();
    ui_test::settle();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[1].has_value());
    EXPECT_FALSE(results[2].has_value());
}

TEST_F(DataChoiceSheetsTest, MetricImportWithoutKnownChannelsAppliesAnEmptySet) {
    // An activity with nothing imported, so the sheet has no channel to offer and shows its empty
    // line instead.
    ImportedActivity nothing;
    std::optional<MetricChannelSet> result;
    showMetricImportSheet(*home_, UiCopy::of(HelpLang::ru), nothing,
                          [&](std::optional<MetricChannelSet> r) { result = r; });
    ui_test::settle();
    ui_test::screenshot(&stack_, "metric_import_sheet_empty_ru");
    EXPECT_EQ(find<QLabel>(QStringLiteral("emptyLine"))->text(),
              QStringLiteral("В файле нет известных каналов"));
    find<QPushButton>(QStringLiteral("applyButton"))->click();
    ui_test::settle();
    // result starts as nullopt, so a value here proves that Apply ran the callback. The set inside
    // is empty, which keeps "apply nothing" apart from "cancelled".
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->empty());
}

// Three cases for one list: "a" has a place and two track points, "b" has neither place nor track,
// and "c" has a place but a single point. The compare test expects the gps glyph for "a" and the
// timeline glyph for "c", so one point does not count as a track.
std::vector<CompareParticipant> competitors() {
    std::vector<CompareParticipant> out(3);
    out[0].id = "a";
    out[0].athleteName = "Ivanova Anna";
    out[0].groupPlace = 1;
    out[0].trackPoints.resize(2);
    out[1].id = "b";
    out[1].athleteName = "Petrov & Sons";
    out[2].id = "c";
    out[2].athleteName = "Sidorov Oleg";
    out[2].groupPlace = 7;
    out[2].trackPoints.resize(1);
    return out;
}

TEST_F(DataChoiceSheetsTest, CompareSheetPicksParticipantsAndAHandicap) {
    std::vector<std::optional<ComparePickResult>> results;
    // Starts with "c" picked, equalizing off and a handicap of 100, so the handicap row is hidden
    // at first.
    showCompareParticipantsSheet(*home_, {"c"}, false, competitors(), 100,
                                 [&](std::optional<ComparePickResult> r) { results.push_back(r); });
    ui_test::settle();
    EXPECT_FALSE(find<QWidget>(QStringLiteral("handicapRow"))->isVisible());
    find<QCheckBox>(QStringLiteral("equalizeSwitch"))->click();
    ui_test::settle();
    EXPECT_TRUE(find<QWidget>(QStringLiteral("handicapRow"))->isVisible());
    // Switching equalizing on moves the handicap from the 100 passed in to 80.
    EXPECT_EQ(find<QLabel>(QStringLiteral("handicapValue"))->text(), QStringLiteral("80%"));
    EXPECT_EQ(find<QSlider>(QStringLiteral("handicapSlider"))->value(), 80);
    find<QSlider>(QStringLiteral("handicapSlider"))->setValue(95);
    EXPECT_EQ(find<QLabel>(QStringLiteral("handicapValue"))->text(), QStringLiteral("95%"));
    // Qt reads a single "&" in a check box text as the mark of a shortcut key and does not draw
    // it, so the name's "&" has to be doubled. The dash stands where the missing place would be.
    EXPECT_EQ(find<QCheckBox>(QStringLiteral("participant_b"))->text(),
              QStringLiteral("–. Petrov && Sons"));  // shown as "Petrov & Sons"
    EXPECT_EQ(find<QLabel>(QStringLiteral("trackIcon_a"))->property("glyph"),
              QStringLiteral("gps"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("trackIcon_c"))->property("glyph"),
              QStringLiteral("timeline"));
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("participant_c"))->isChecked());
    find<QCheckBox>(QStringLiteral("participant_a"))->click();
    ui_test::screenshot(&stack_, "compare_participants_sheet");
    find<QPushButton>(QStringLiteral("showButton"))->click();
    ui_test::settle();
    ASSERT_EQ(results.size(), 1u);
    // Holds the preselected "c" together with the clicked "a", and the 95 set on the slider.
    EXPECT_EQ(results[0], (ComparePickResult{{"c", "a"}, 95}));

    showCompareParticipantsSheet(*home_, {"c"}, true, competitors(), 90,
                                 [&](std::optional<ComparePickResult> r) { results.push_back(r); });
    ui_test::settle();
    // With equalizing already on, the sheet keeps the 90 it was given instead of starting from 80.
    EXPECT_EQ(find<QLabel>(QStringLiteral("handicapValue"))->text(), QStringLiteral("90%"));
    find<QPushButton>(QStringLiteral("clearButton"))->click();
    ui_test::settle();
    showCompareParticipantsSheet(*home_, {"c"}, false, competitors(), 90,
                                 [&](std::optional<ComparePickResult> r) { results.push_back(r); });
    ui_test::settle();
    clickAt(QPoint(192, 40));  // the barrier above the sheet
    ASSERT_EQ(results.size(), 3u);
    // Clear is an answer, not a dismissal: no participants and the handicap back at 100, although
    // the sheet was opened with "c" and 90.
    EXPECT_EQ(results[1], (ComparePickResult{{}, 100}));
    EXPECT_FALSE(results[2].has_value());
}

// The names cover Latin text, Cyrillic text and text that looks like markup. Only the first place
// is built with true, and its row is the one expected to say "photo".
std::vector<MemorialPlace> memorials(const Clock& clock) {
    return {
        MemorialPlace("1", "Sosnovka park", {59.5, 30.25}, std::nullopt, true, clock),
        MemorialPlace("2", "<b>x</b>", {60.1, 30.2}, std::nullopt, false, clock),
        MemorialPlace("3", "Сосновка", {60.0, 30.3}, std::nullopt, false, clock),
    };
}

TEST_F(DataChoiceSheetsTest, MemorialPickerFiltersAndReturnsTheClickedPlace) {
    std::vector<std::optional<std::string>> picked;
    // Reduces each answer to the place's id, so the whole run can be compared with a short list at
    // the end.
    const auto done = [&](std::optional<MemorialPlace> place) {
        picked.push_back(place ? std::optional<std::string>(place->id) : std::nullopt);
    };
    showMemorialPickerSheet(*home_, memorials(clock_), false, done);
    ui_test::settle();
    EXPECT_EQ(find<QLabel>(QStringLiteral("sheetTitle"))->text(), QStringLiteral("Memorials"));
    QWidget* row1 = find<QWidget>(QStringLiteral("memorialRow1"));
    QLabel* name = findIn<QLabel>(row1, QStringLiteral("name"));
    EXPECT_EQ(name->text(), QStringLiteral("<b>x</b>"));
    // With Qt's automatic format the tags would be taken as rich text and the row would show a
    // bold x. Plain text shows the name as it was entered.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(
        findIn<QLabel>(find<QWidget>(QStringLiteral("memorialRow0")), QStringLiteral("detail"))
            ->text(),
        QStringLiteral("59.50000, 30.25000 · photo"));
    ui_test::screenshot(&stack_, "memorial_picker_sheet");

    QLineEdit* search = find<QLineEdit>(QStringLiteral("searchField"));
    search->setText(QStringLiteral("сосн"));  // QTest types ASCII keys only
    ui_test::settle();
    // Rows keep their index from the full list while filtered: the only expected match is the
    // third place, and it is still row 2.
    QWidget* match = find<QWidget>(QStringLiteral("memorialRow2"));
    EXPECT_TRUE(match->isVisible());
    search->setText(QStringLiteral("harbour"));
    ui_test::settle();
    EXPECT_TRUE(find<QLabel>(QStringLiteral("emptyText"))->isVisible());
    ui_test::screenshot(&stack_, "memorial_picker_sheet_empty");
    // Spaces around the query and its letter case are ignored, so this finds "Sosnovka park".
    search->setText(QStringLiteral(" SOSN "));
    ui_test::settle();
    QWidget* park = find<QWidget>(QStringLiteral("memorialRow0"));
    // The row is looked up as a plain widget with no click() to call, so a mouse click is sent to
    // a point inside it.
    QTest::mouseClick(park, Qt::LeftButton, {}, QPoint(20, 10));
    ui_test::settle();

    // A title passed by the caller replaces the default one.
    showMemorialPickerSheet(*home_, memorials(clock_), true, done, "На сервер");
    ui_test::settle();
    EXPECT_EQ(find<QLabel>(QStringLiteral("sheetTitle"))->text(), QStringLiteral("На сервер"));
    clickAt(QPoint(192, 40));
    EXPECT_EQ(picked, (std::vector<std::optional<std::string>>{"1", std::nullopt}));
}

}  // namespace
}  // namespace korvalt
