#include "app/view_models/metric_import_model.h"

#include <gtest/gtest.h>

#include "app/tests/view_models/support/activity_fixtures.h"
#include "core/import/activity_import.h"

namespace korvalt {
namespace {

using Id = MetricChannelId;

std::vector<Id> idsOf(const MetricImportGroup& group) {
    std::vector<Id> out;
    for (const MetricImportRow& row : group.rows) {
        out.push_back(row.id);
    }
    return out;
}

TEST(MetricImportModelTest, APlainGpxOffersOnlyTheTrackAndKeepsIt) {
    const ImportedActivity gpx = importGpxOrFit(activity_fixtures::plainGpx(30));
    const MetricImportModel model(UiCopy::of(HelpLang::en), gpx);
    EXPECT_EQ(model.title(), "Import GPX / FIT");
    EXPECT_EQ(model.summary(), "GPX · 30 points. Choose channels to keep.");
    const auto groups = model.groups();
    // The importer records every activity's start time as a file-summary value, so the one
    // other group is that locked row; there is nothing optional to choose.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].heading, "Always (track / elevation)");
    EXPECT_EQ(idsOf(groups[0]), (std::vector<Id>{Id::time, Id::lat, Id::lon}));
    EXPECT_EQ(groups[1].heading, "File summary");
    EXPECT_EQ(idsOf(groups[1]), (std::vector<Id>{Id::activityStart}));
    for (const auto& group : groups) {
        for (const MetricImportRow& row : group.rows) {
            EXPECT_TRUE(row.locked && row.checked);
        }
    }
    EXPECT_EQ(model.emptyLine(), std::nullopt);
    EXPECT_EQ(model.result(), (MetricChannelSet{Id::time, Id::lat, Id::lon, Id::activityStart}));
}

TEST(MetricImportModelTest, AFitOffersHeartRateAndCadenceCheckedAndUncheckable) {
    const ImportedActivity fit = importGpxOrFit(activity_fixtures::fitWithHeartRateAndCadence(20));
    MetricImportModel model(UiCopy::of(HelpLang::en), fit);
    EXPECT_EQ(model.summary(), "FIT · 20 points. Choose channels to keep.");
    const auto groups = model.groups();
    ASSERT_GE(groups.size(), 2u);
    EXPECT_EQ(groups[1].heading, "Optional");
    EXPECT_EQ(idsOf(groups[1]), (std::vector<Id>{Id::hr, Id::cad}));
    EXPECT_EQ(groups[1].rows[0].title, "Heart rate (bpm)");
    EXPECT_TRUE(groups[1].rows[0].checked && !groups[1].rows[0].locked);

    model.setChecked(Id::hr, false);
    model.setChecked(Id::lat, false);  // locked: stays
    const MetricChannelSet kept = model.result();
    EXPECT_FALSE(kept.contains(Id::hr));
    EXPECT_TRUE(kept.contains(Id::cad));
    EXPECT_TRUE(kept.contains(Id::lat));
    model.setChecked(Id::hr, true);
    EXPECT_TRUE(model.result().contains(Id::hr));
    EXPECT_EQ(model.result().items().front(), Id::time);  // catalogue order either way
}

TEST(MetricImportModelTest, NoCatalogueChannelShowsTheEmptyLineAndGivesAnEmptySet) {
    ImportedActivity nothing;
    nothing.format = ActivityImportFormat::fit;
    const MetricImportModel model(UiCopy::of(HelpLang::ru), nothing);
    EXPECT_TRUE(model.groups().empty());
    EXPECT_EQ(model.emptyLine(), std::optional<std::string>("В файле нет известных каналов"));
    EXPECT_TRUE(model.result().empty());
    EXPECT_EQ(model.summary(), "FIT · 0 точек. Выберите каналы для сохранения.");
}

}  // namespace
}  // namespace korvalt
