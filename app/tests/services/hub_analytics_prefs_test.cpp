/*
 * Loads the hub's analytics filter and marked scenarios from an in-memory preferences store, and
 * saves the filter back. Each test starts with an empty store, so what it finds there was put by
 * the test itself or by the save under test. Texts written straight to the keys check the reading;
 * a save followed by a load checks that the two agree. One test measures counted work instead of
 * time, so a slow machine cannot fail it.
 */
#include "app/services/hub_analytics_prefs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/services/settings_keys.h"
#include "base/work_meter.h"

namespace korvalt {
namespace {

namespace keys = settings_keys;

TEST(HubAnalyticsPrefsTest, StoredTextsReadLeniently) {
    MemoryPreferencesStore store;
    EXPECT_EQ(HubAnalyticsPrefs::loadFilter(store), HubAnalyticsFilterState{});
    // Loading writes no defaults: an untouched store is still empty afterwards.
    EXPECT_TRUE(store.values().empty());

    // Names are split at commas and trimmed, and blank pieces are dropped, so "V " is read as "V"
    // and the pieces left empty vanish.
    store.setString(keys::kHubFilterQualities, "P, ,V ,,");
    store.setString(keys::kHubFilterAudience, "");
    store.setString(keys::kHubFilterMode, "Filter");
    store.setString(keys::kHubMarkedScenarios, " S07,S02 ,S07,");
    const HubAnalyticsFilterState f = HubAnalyticsPrefs::loadFilter(store);
    EXPECT_EQ(f.qualities, (InsertionOrderedSet<std::string>{"P", "V"}));
    EXPECT_EQ(f.audience, std::nullopt);
    EXPECT_EQ(f.mode, HubAnalyticsListMode::highlight);  // names compare exactly
    EXPECT_EQ(HubAnalyticsPrefs::loadMarked(store), (std::set<std::string>{"S02", "S07"}));

    store.setString(keys::kHubFilterMode, "filter");
    store.setString(keys::kHubFilterAudience, "junior");
    store.setBool(keys::kHubFilterMarkedOnly, true);
    store.setInt(keys::kHubMinQualityScore, 3);
    const HubAnalyticsFilterState g = HubAnalyticsPrefs::loadFilter(store);
    EXPECT_EQ(g.mode, HubAnalyticsListMode::filter);
    EXPECT_EQ(g.audience, "junior");
    EXPECT_TRUE(g.markedOnly);
    EXPECT_EQ(g.minQualityScore, 3);
    EXPECT_EQ(g.maxDifficulty, std::nullopt);
}

// The stored lists may be long: reading and saving 8,000 distinct names costs at most 16 times
// the counted work of 1,000 (a search of the names taken for each one would cost 64 times).
TEST(HubAnalyticsPrefsTest, LongStoredListsReadAndSaveInNLogN) {
    const auto work = [](std::size_t n) {
        std::string names;
        for (std::size_t i = 0; i < n; ++i) {
            names += "Q" + std::to_string(i) + ",";
        }
        MemoryPreferencesStore store;
        store.setString(keys::kHubFilterQualities, names);
        // The counter runs on, so only the difference covers this load and save; building the text
        // stays outside.
        const std::uint64_t before = work_meter::steps();
        const HubAnalyticsFilterState filter = HubAnalyticsPrefs::loadFilter(store);
        EXPECT_EQ(filter.qualities.size(), n);
        HubAnalyticsPrefs::saveFilter(store, filter);
        return work_meter::steps() - before;
    };
    const std::uint64_t few = work(1000);
    const std::uint64_t many = work(8000);
    // Eight times the names in n log n costs about 8 * 13 / 10, or 10.4 times the work, which
    // leaves room below 16.
    EXPECT_LE(many, 16 * few) << few << " steps, then " << many;
}

TEST(HubAnalyticsPrefsTest, SavingWithTheScoreUnsetRemovesTheStoredScore) {
    MemoryPreferencesStore store;
    HubAnalyticsFilterState f;
    f.qualities = {"P", "V"};
    f.mode = HubAnalyticsListMode::filter;
    f.minQualityScore = 3;
    f.maxDifficulty = 4;  // not stored
    ASSERT_TRUE(HubAnalyticsPrefs::saveFilter(store, f));
    EXPECT_EQ(store.getString(keys::kHubFilterQualities), "P,V");
    EXPECT_EQ(store.getString(keys::kHubFilterAudience), "");
    EXPECT_EQ(store.getString(keys::kHubFilterMode), "filter");
    EXPECT_EQ(store.getBool(keys::kHubFilterMarkedOnly), false);
    EXPECT_EQ(store.getInt(keys::kHubMinQualityScore), 3);
    // The difficulty was never stored, so it must be cleared here before the loaded filter can
    // equal this one.
    f.maxDifficulty.reset();
    EXPECT_EQ(HubAnalyticsPrefs::loadFilter(store), f);

    f.minQualityScore.reset();
    f.mode = HubAnalyticsListMode::highlight;
    ASSERT_TRUE(HubAnalyticsPrefs::saveFilter(store, f));
    // The key itself must go: a 3 left behind would return as the minimum score at the next load.
    EXPECT_FALSE(store.contains(keys::kHubMinQualityScore));
    EXPECT_EQ(store.getString(keys::kHubFilterMode), "highlight");
    EXPECT_EQ(HubAnalyticsPrefs::loadFilter(store), f);
}

}  // namespace
}  // namespace korvalt
