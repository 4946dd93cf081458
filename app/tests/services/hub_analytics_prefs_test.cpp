#include "services/hub_analytics_prefs.h"

#include <gtest/gtest.h>

#include "services/settings_keys.h"

namespace korvalt {
namespace {

namespace keys = settings_keys;

TEST(HubAnalyticsPrefsTest, StoredTextsReadLeniently) {
    MemoryPreferencesStore store;
    EXPECT_EQ(HubAnalyticsPrefs::loadStoredFilter(store), StoredHubFilter{});
    EXPECT_TRUE(store.values().empty());

    store.setString(keys::kHubFilterQualities, "P, ,V ,,");
    store.setString(keys::kHubFilterAudience, "");
    store.setString(keys::kHubFilterMode, "Filter");
    store.setString(keys::kHubMarkedScenarios, " S02,S07 ,S02,");
    const StoredHubFilter f = HubAnalyticsPrefs::loadStoredFilter(store);
    EXPECT_EQ(f.qualities, (std::vector<std::string>{"P", "V"}));
    EXPECT_EQ(f.audience, std::nullopt);
    EXPECT_FALSE(f.filterMode);  // names compare exactly
    EXPECT_EQ(HubAnalyticsPrefs::loadMarked(store), (std::vector<std::string>{"S02", "S07"}));

    store.setString(keys::kHubFilterMode, "filter");
    store.setString(keys::kHubFilterAudience, "junior");
    store.setBool(keys::kHubFilterMarkedOnly, true);
    store.setInt(keys::kHubMinQualityScore, 3);
    const StoredHubFilter g = HubAnalyticsPrefs::loadStoredFilter(store);
    EXPECT_TRUE(g.filterMode);
    EXPECT_EQ(g.audience, "junior");
    EXPECT_TRUE(g.markedOnly);
    EXPECT_EQ(g.minQualityScore, 3);
}

TEST(HubAnalyticsPrefsTest, SavingWithTheScoreUnsetRemovesTheStoredScore) {
    MemoryPreferencesStore store;
    StoredHubFilter f;
    f.qualities = {"P", "V"};
    f.filterMode = true;
    f.minQualityScore = 3;
    ASSERT_TRUE(HubAnalyticsPrefs::saveStoredFilter(store, f));
    EXPECT_EQ(store.getString(keys::kHubFilterQualities), "P,V");
    EXPECT_EQ(store.getString(keys::kHubFilterAudience), "");
    EXPECT_EQ(store.getString(keys::kHubFilterMode), "filter");
    EXPECT_EQ(store.getBool(keys::kHubFilterMarkedOnly), false);
    EXPECT_EQ(store.getInt(keys::kHubMinQualityScore), 3);
    EXPECT_EQ(HubAnalyticsPrefs::loadStoredFilter(store), f);

    f.minQualityScore.reset();
    f.filterMode = false;
    ASSERT_TRUE(HubAnalyticsPrefs::saveStoredFilter(store, f));
    EXPECT_FALSE(store.contains(keys::kHubMinQualityScore));
    EXPECT_EQ(store.getString(keys::kHubFilterMode), "highlight");
    EXPECT_EQ(HubAnalyticsPrefs::loadStoredFilter(store), f);
}

}  // namespace
}  // namespace korvalt
