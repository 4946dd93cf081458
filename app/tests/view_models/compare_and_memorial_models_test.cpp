#include <gtest/gtest.h>

#include "app/view_models/compare_participants_model.h"
#include "app/view_models/memorial_picker_model.h"
#include "base/seams/clock.h"

namespace korvalt {
namespace {

CompareParticipant participant(std::string id, std::string name, std::optional<int> place,
                               int trackPoints) {
    CompareParticipant p;
    p.id = std::move(id);
    p.athleteName = std::move(name);
    p.groupPlace = place;
    for (int i = 0; i < trackPoints; ++i) {
        TrackPoint point;
        point.lat = 59.9;
        point.lon = 30.3 + i * 1e-4;
        p.trackPoints.push_back(point);
    }
    return p;
}

CompareParticipantsModel compareModel(double handicap,
                                      InsertionOrderedSet<std::string> shown = {}) {
    return CompareParticipantsModel(
        false,
        {participant("a", "Ivanova Anna", 3, 2), participant("b", "Petrov Ilya", std::nullopt, 1)},
        std::move(shown), handicap);
}

TEST(CompareParticipantsModelTest, TheSwitchResetsTheHandicapAsItTurns) {
    auto off = compareModel(100);
    EXPECT_FALSE(off.equalize());
    off.setEqualize(true);
    EXPECT_EQ(off.valueText(), "80%");
    EXPECT_EQ(off.sliderPosition(), 80);

    auto on = compareModel(90);
    EXPECT_TRUE(on.equalize());
    EXPECT_EQ(on.valueText(), "90%");
    on.setEqualize(false);
    EXPECT_EQ(on.handicapPct(), 100);
    on.setEqualize(true);
    EXPECT_EQ(on.valueText(), "80%");

    auto low = compareModel(30.4);  // shown as is, the slider held at its end
    EXPECT_EQ(low.valueText(), "30%");
    EXPECT_EQ(low.sliderPosition(), 50);
    low.setSliderPosition(117);
    EXPECT_EQ(low.shown().handicapPct, 117);

    auto broken = compareModel(std::nan(""));
    EXPECT_FALSE(broken.equalize());
    EXPECT_EQ(broken.shown().handicapPct, 100);
}

TEST(CompareParticipantsModelTest, ClearAndShowCloseWithTheirResults) {
    auto model = compareModel(90, {"b"});
    model.setChecked("a", true);
    model.setChecked("b", false);
    EXPECT_EQ(CompareParticipantsModel::cleared(), (ComparePickResult{{}, 100}));
    EXPECT_EQ(model.shown(), (ComparePickResult{{"a"}, 90}));
    model.setEqualize(false);
    EXPECT_EQ(model.shown(), (ComparePickResult{{"a"}, 100}));
}

TEST(CompareParticipantsModelTest, RowsShowPlaceNameAndTrackKind) {
    const auto rows = compareModel(100, {"b"}).rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "3. Ivanova Anna");
    EXPECT_TRUE(rows[0].hasTrack);
    EXPECT_FALSE(rows[0].checked);
    EXPECT_EQ(rows[1].text, "–. Petrov Ilya");
    EXPECT_FALSE(rows[1].hasTrack);
    EXPECT_TRUE(rows[1].checked);
}

std::vector<MemorialPlace> places(const Clock& clock) {
    return {
        MemorialPlace("1", "Sosnovka park", {59.5, 30.25}, std::nullopt, true, clock),
        MemorialPlace("2", "Сосновка", {60.012345, 30.3}, 4.0, false, clock),
        MemorialPlace("3", "Old bridge", {59.9, 30.1}, std::nullopt, false, clock),
    };
}

std::vector<std::string> namesOf(const MemorialPickerModel& model) {
    std::vector<std::string> out;
    for (const auto& row : model.rows()) {
        out.push_back(row.name);
    }
    return out;
}

TEST(MemorialPickerModelTest, SearchFiltersByNameInAnyCase) {
    const FakeClock clock;
    MemorialPickerModel model(places(clock), false);
    EXPECT_EQ(model.title(), "Memorials");
    EXPECT_EQ(MemorialPickerModel(places(clock), true).title(), "Памятные места");
    EXPECT_EQ(MemorialPickerModel(places(clock), false, "Save to server").title(),
              "Save to server");
    EXPECT_EQ(namesOf(model),
              (std::vector<std::string>{"Sosnovka park", "Сосновка", "Old bridge"}));

    model.setQuery(" SOSN ");
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{"Sosnovka park"}));
    model.setQuery("сосн");
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{"Сосновка"}));
    EXPECT_EQ(model.place(model.rows().front()).id, "2");
    model.setQuery("harbour");
    EXPECT_TRUE(model.rows().empty());
    EXPECT_EQ(model.emptyText(), "Empty");
}

TEST(MemorialPickerModelTest, ThePositionShowsFiveDecimalsAndThePhoto) {
    const FakeClock clock;
    const auto all = places(clock);
    EXPECT_EQ(MemorialPickerModel::detailOf(all[0], false), "59.50000, 30.25000 · photo");
    EXPECT_EQ(MemorialPickerModel::detailOf(all[0], true), "59.50000, 30.25000 · фото");
    EXPECT_EQ(MemorialPickerModel::detailOf(all[1], false), "60.01235, 30.30000");
}

}  // namespace
}  // namespace korvalt
