#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "app/services/baseline_pace_prefs.h"
#include "app/services/compass_prefs.h"
#include "app/services/exchange_folder_prefs.h"
#include "app/services/georef_prefs.h"
#include "app/services/hub_catalog_prefs.h"
#include "app/services/landmark_hunt_prefs.h"
#include "app/services/rg_viz_prefs.h"
#include "app/services/settings_keys.h"
#include "app/services/stretch_prefs.h"
#include "app/services/track_color_prefs.h"
#include "app/services/track_tail_prefs.h"
#include "app/services/window_radius_prefs.h"
#include "base/seams/preferences_store.h"

namespace korvalt {
namespace {

namespace keys = settings_keys;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct SettingCase {
    const char* what;
    std::function<void(MemoryPreferencesStore&)> arrange;  // what is stored, or what is saved
    std::function<void(const MemoryPreferencesStore&)> check;
};

// Each row: a stored value and what the load gives, or a saved value and what ends up stored.
TEST(SettingsPrefsTest, LoadsAndSavesApplyDefaultsAndClamps) {
    using S = MemoryPreferencesStore;
    const std::vector<SettingCase> cases{
        {"georef_max_order stored 9 reads 5", [](S& s) { s.setInt(keys::kGeorefMaxOrder, 9); },
         [](const S& s) { EXPECT_EQ(loadGeorefMaxOrder(s), 5); }},
        {"georef_max_order stored 1 reads 2", [](S& s) { s.setInt(keys::kGeorefMaxOrder, 1); },
         [](const S& s) { EXPECT_EQ(loadGeorefMaxOrder(s), 2); }},
        {"georef_max_order stored as text reads 5",
         [](S& s) { s.setString(keys::kGeorefMaxOrder, "abc"); },
         [](const S& s) { EXPECT_EQ(loadGeorefMaxOrder(s), 5); }},
        {"georef_max_order saving 0 stores 2", [](S& s) { saveGeorefMaxOrder(s, 0); },
         [](const S& s) { EXPECT_EQ(s.getInt(keys::kGeorefMaxOrder), 2); }},
        {"window radius stored 2 reads 5", [](S& s) { s.setDouble(keys::kWindowRadiusM, 2); },
         [](const S& s) { EXPECT_EQ(loadWindowRadiusM(s), 5); }},
        {"window radius saving 10000 stores 5000", [](S& s) { saveWindowRadiusM(s, 10000); },
         [](const S& s) { EXPECT_EQ(s.getDouble(keys::kWindowRadiusM), 5000); }},
        {"window radius stored inf reads the default",
         [](S& s) { s.setDouble(keys::kWindowRadiusM, kInf); },
         [](const S& s) { EXPECT_EQ(loadWindowRadiusM(s), 100); }},
        {"view radius stored 0.5 reads 1", [](S& s) { s.setDouble(keys::kViewRadiusM, 0.5); },
         [](const S& s) { EXPECT_EQ(loadViewRadiusM(s), 1); }},
        {"view radius saving NaN stores the default", [](S& s) { saveViewRadiusM(s, kNaN); },
         [](const S& s) { EXPECT_EQ(s.getDouble(keys::kViewRadiusM), 30); }},
        {"baseline pace stored 0 reads 6",
         [](S& s) { s.setDouble(keys::kBaselinePaceMinPerKm, 0); },
         [](const S& s) { EXPECT_EQ(loadBaselinePaceMinPerKm(s), 6.0); }},
        {"baseline pace stored -3 reads 6",
         [](S& s) { s.setDouble(keys::kBaselinePaceMinPerKm, -3); },
         [](const S& s) { EXPECT_EQ(loadBaselinePaceMinPerKm(s), 6.0); }},
        {"baseline pace stored NaN reads 6",
         [](S& s) { s.setDouble(keys::kBaselinePaceMinPerKm, kNaN); },
         [](const S& s) { EXPECT_EQ(loadBaselinePaceMinPerKm(s), 6.0); }},
        {"baseline pace saving 0 stores 6", [](S& s) { saveBaselinePaceMinPerKm(s, 0); },
         [](const S& s) { EXPECT_EQ(s.getDouble(keys::kBaselinePaceMinPerKm), 6.0); }},
        {"baseline pace keeps 4.5", [](S& s) { saveBaselinePaceMinPerKm(s, 4.5); },
         [](const S& s) { EXPECT_EQ(loadBaselinePaceMinPerKm(s), 4.5); }},
        {"track tail stored NaN reads 60", [](S& s) { s.setDouble(keys::kTrackTailSeconds, kNaN); },
         [](const S& s) { EXPECT_EQ(loadTrackTailSeconds(s), 60); }},
        {"track tail stored +inf reads 60",
         [](S& s) { s.setDouble(keys::kTrackTailSeconds, kInf); },
         [](const S& s) { EXPECT_EQ(loadTrackTailSeconds(s), 60); }},
        {"track tail keeps a negative value (whole path)",
         [](S& s) { s.setDouble(keys::kTrackTailSeconds, -1); },
         [](const S& s) { EXPECT_EQ(loadTrackTailSeconds(s), -1); }},
        {"track tail saving -inf stores 60", [](S& s) { saveTrackTailSeconds(s, -kInf); },
         [](const S& s) { EXPECT_EQ(s.getDouble(keys::kTrackTailSeconds), 60); }},
        {"compass threshold saving NaN stores 3",
         [](S& s) { saveCompassDeviationThresholdDeg(s, kNaN); },
         [](const S& s) { EXPECT_EQ(s.getDouble(keys::kCompassDeviationThresholdDeg), 3); }},
        {"stretch percent stored -inf reads 20",
         [](S& s) { s.setDouble(keys::kStretchLpPercent, -kInf); },
         [](const S& s) { EXPECT_EQ(loadStretchLpPercent(s), 20); }},
        {"hunt order any", [](S& s) { s.setString(keys::kLandmarkHuntOrder, "any"); },
         [](const S& s) { EXPECT_EQ(loadLandmarkHuntOrderOverride(s), LandmarkHuntOrder::any); }},
        {"hunt order sequential",
         [](S& s) { saveLandmarkHuntOrderOverride(s, LandmarkHuntOrder::sequential); },
         [](const S& s) {
             EXPECT_EQ(s.getString(keys::kLandmarkHuntOrder), "sequential");
             EXPECT_EQ(loadLandmarkHuntOrderOverride(s), LandmarkHuntOrder::sequential);
         }},
        {"hunt order ANY reads none", [](S& s) { s.setString(keys::kLandmarkHuntOrder, "ANY"); },
         [](const S& s) { EXPECT_EQ(loadLandmarkHuntOrderOverride(s), std::nullopt); }},
        {"hunt order saving none removes it",
         [](S& s) {
             s.setString(keys::kLandmarkHuntOrder, "any");
             saveLandmarkHuntOrderOverride(s, std::nullopt);
         },
         [](const S& s) { EXPECT_FALSE(s.contains(keys::kLandmarkHuntOrder)); }},
        {"catalogue mode empty text", [](S& s) { s.setString(keys::kHubCatalogMode, ""); },
         [](const S& s) { EXPECT_EQ(loadHubCatalogMode(s), HubCatalogMode::chain); }},
        {"catalogue mode chain", [](S& s) { s.setString(keys::kHubCatalogMode, "chain"); },
         [](const S& s) { EXPECT_EQ(loadHubCatalogMode(s), HubCatalogMode::chain); }},
        {"catalogue mode unknown word", [](S& s) { s.setString(keys::kHubCatalogMode, "grid"); },
         [](const S& s) { EXPECT_EQ(loadHubCatalogMode(s), HubCatalogMode::chain); }},
        {"catalogue mode cube browser",
         [](S& s) { saveHubCatalogMode(s, HubCatalogMode::cubeBrowser); },
         [](const S& s) {
             EXPECT_EQ(s.getString(keys::kHubCatalogMode), "cubeBrowser");
             EXPECT_EQ(loadHubCatalogMode(s), HubCatalogMode::cubeBrowser);
         }},
        {"exchange folder of blanks reads none",
         [](S& s) { s.setString(keys::kExchangeFolderPath, "   "); },
         [](const S& s) { EXPECT_EQ(loadExchangeFolderPath(s), std::nullopt); }},
        {"exchange folder is trimmed on load and stored unchanged",
         [](S& s) { saveExchangeFolderPath(s, " /data/maps \t"); },
         [](const S& s) {
             EXPECT_EQ(s.getString(keys::kExchangeFolderPath), " /data/maps \t");
             EXPECT_EQ(loadExchangeFolderPath(s), std::filesystem::path("/data/maps"));
         }},
        {"exchange folder cleared",
         [](S& s) {
             saveExchangeFolderPath(s, "/data");
             clearExchangeFolderPath(s);
         },
         [](const S& s) { EXPECT_FALSE(s.contains(keys::kExchangeFolderPath)); }},
        {"booleans of another type read their defaults",
         [](S& s) {
             s.setString(keys::kGeorefRobustFit, "false");
             s.setInt(keys::kCompassNavEnabled, 0);
         },
         [](const S& s) {
             EXPECT_TRUE(loadUseRobustGeorefFit(s));
             EXPECT_TRUE(loadCompassNavEnabled(s));
             EXPECT_TRUE(loadCompassUseTrueNorth(s));
         }},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryPreferencesStore store;
        c.arrange(store);
        c.check(store);
    }
}

TEST(SettingsPrefsTest, AnEmptyStoreGivesEveryDefaultAndNoLoadWrites) {
    const MemoryPreferencesStore store;
    EXPECT_EQ(loadWindowRadiusM(store), 100);
    EXPECT_EQ(loadViewRadiusM(store), 30);
    EXPECT_EQ(loadLandmarkHuntOrderOverride(store), std::nullopt);
    EXPECT_TRUE(loadUseRobustGeorefFit(store));
    EXPECT_EQ(loadGeorefMaxOrder(store), 5);
    EXPECT_EQ(loadTrackTailSeconds(store), 60);
    EXPECT_TRUE(loadCompassNavEnabled(store));
    EXPECT_TRUE(loadCompassUseTrueNorth(store));
    EXPECT_EQ(loadCompassDeviationThresholdDeg(store), 3);
    EXPECT_EQ(loadStretchLpPercent(store), 20);
    EXPECT_EQ(loadBaselinePaceMinPerKm(store), 6.0);
    EXPECT_EQ(loadRgVizPrefs(store), RgVizPrefs{});
    EXPECT_EQ(loadModeTrackColors(store), ModeTrackColors::fromArgb(0xFFEF6C00, 0xFF1565C0));
    EXPECT_EQ(loadHubCatalogMode(store), HubCatalogMode::chain);
    EXPECT_EQ(loadExchangeFolderPath(store), std::nullopt);
    EXPECT_TRUE(store.values().empty());
}

TEST(SettingsPrefsTest, OlderColourKeysAreReadButNeverWrittenOrRemoved) {
    MemoryPreferencesStore store;
    store.setInt(keys::kTrackColorOwnLegacy, 0xFF00897B);
    ModeTrackColors colors = loadModeTrackColors(store);
    EXPECT_EQ(colors.of(WorkMode::mapPlan), 0xFF00897Bu);
    EXPECT_EQ(colors.of(WorkMode::gpsFact), 0xFF1565C0u);

    ASSERT_TRUE(saveModeTrackColors(store, colors));
    EXPECT_EQ(store.getInt(keys::kTrackColorMapPlan), 0xFF00897B);
    EXPECT_EQ(store.getInt(keys::kTrackColorGpsFact), 0xFF1565C0);
    EXPECT_EQ(store.getInt(keys::kTrackColorOwnLegacy), 0xFF00897B);
    EXPECT_FALSE(store.contains(keys::kTrackColorGpsLegacy));

    // The new key wins over the older one from then on.
    colors.set(WorkMode::mapPlan, 0xFF112233);
    saveModeTrackColors(store, colors);
    EXPECT_EQ(loadModeTrackColors(store).toArgb(WorkMode::mapPlan), 0xFF112233u);

    // A number no colour can be falls back to the older key, then the default.
    store.setInt(keys::kTrackColorGpsFact, std::int64_t{1} << 40);
    store.setInt(keys::kTrackColorGpsLegacy, -16777216);  // 0xFF000000 in signed 32-bit form
    EXPECT_EQ(loadModeTrackColors(store).of(WorkMode::gpsFact), 0xFF000000u);
}

TEST(SettingsPrefsTest, ReplaySettingsRoundTripWithoutBoundsAndSaveInFieldOrder) {
    MemoryPreferencesStore store;
    RgVizPrefs prefs;
    prefs.speedColors = false;
    prefs.greenPace = 0.5;  // outside the sheet's range, yet kept: the sheet bounds it
    prefs.redPace = 45;
    prefs.tickSec = 0;
    prefs.runnerDisks = false;
    ASSERT_TRUE(saveRgVizPrefs(store, prefs));
    EXPECT_EQ(loadRgVizPrefs(store), prefs);

    prefs.greenPace = kNaN;
    saveRgVizPrefs(store, prefs);
    EXPECT_EQ(store.getDouble(keys::kRgVizGreenPace), 4);

    // A failing write is reported, and the later keys are still attempted.
    store.failWritesOf(std::string(keys::kRgVizRedPace));
    prefs.tickSec = 30;
    EXPECT_FALSE(saveRgVizPrefs(store, prefs));
    EXPECT_EQ(store.getDouble(keys::kRgVizTickSec), 30);
}

}  // namespace
}  // namespace korvalt
