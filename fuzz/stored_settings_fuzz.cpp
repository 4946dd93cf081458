#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/memory_recall_prefs.h"
#include "app/scenario/scenario_handoff_prefs.h"
#include "app/scenario/scenario_prefs.h"
#include "app/services/account/api_config.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/account/device_id.h"
#include "app/services/account/lk_autosave_prefs.h"
#include "app/services/baseline_pace_prefs.h"
#include "app/services/compass_prefs.h"
#include "app/services/cq01_mastery_record.h"
#include "app/services/dialog_folders.h"
#include "app/services/exchange_folder_prefs.h"
#include "app/services/georef_prefs.h"
#include "app/services/hub_analytics_prefs.h"
#include "app/services/hub_catalog_prefs.h"
#include "app/services/landmark_hunt_prefs.h"
#include "app/services/memorial_store.h"
#include "app/services/preference_values.h"
#include "app/services/rg_viz_prefs.h"
#include "app/services/settings_keys.h"
#include "app/services/stretch_prefs.h"
#include "app/services/track_color_prefs.h"
#include "app/services/track_tail_prefs.h"
#include "app/services/window_radius_prefs.h"
#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"
#include "base/seams/random_source.h"
#include "base/seams/secret_store.h"

// Any values under the program's settings keys (a settings file edited by hand or written by
// another version holds any type under any key): every reader must give a value or its default,
// never crash, and what a reader gives must survive being saved and read again.
//
// Input: records of [key][type][length][value bytes]. The key byte picks one of the program's
// keys; the type byte text, integer, floating point, yes/no or a list of texts (split at line
// feeds). Integers and floating-point numbers take their bytes from the value, zero-padded. A
// length of 255 takes the rest of the input, so that long texts (a stored progress) fit.
namespace {

using korvalt::MemoryPreferencesStore;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

template <class T>
T fromBytes(std::string_view value) {
    unsigned char raw[sizeof(T)] = {};
    std::memcpy(raw, value.data(), std::min(value.size(), sizeof(T)));
    T out;
    std::memcpy(&out, raw, sizeof(T));
    return out;
}

std::vector<std::string> splitLines(std::string_view value) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find('\n', start), value.size());
        out.emplace_back(value.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void fill(MemoryPreferencesStore& store, std::string_view input) {
    using korvalt::settings_keys::kAllKeys;
    std::size_t at = 0;
    while (at + 3 <= input.size()) {
        const std::string_view key =
            kAllKeys[static_cast<unsigned char>(input[at]) % kAllKeys.size()];
        const auto type = static_cast<unsigned char>(input[at + 1]) % 5;
        const auto lengthByte = static_cast<unsigned char>(input[at + 2]);
        const std::size_t rest = input.size() - at - 3;
        const std::size_t length =
            lengthByte == 0xFF ? rest : std::min<std::size_t>(lengthByte, rest);
        const std::string_view value = input.substr(at + 3, length);
        at += 3 + length;
        switch (type) {
            case 0:
                store.setString(key, value);
                break;
            case 1:
                store.setInt(key, fromBytes<std::int64_t>(value));
                break;
            case 2:
                store.setDouble(key, fromBytes<double>(value));
                break;
            case 3:
                store.setBool(key, !value.empty() && (value[0] & 1));
                break;
            default:
                store.setStringList(key, splitLines(value));
                break;
        }
    }
}

// A number setting read, saved into an empty store and read again gives what it gave first.
template <class Load, class Save>
void roundTrip(const MemoryPreferencesStore& store, Load load, Save save) {
    const auto value = load(store);
    MemoryPreferencesStore fresh;
    save(fresh, value);
    const auto again = load(fresh);
    if constexpr (std::is_floating_point_v<decltype(value)>) {
        require(std::isfinite(value) && again == value);
    } else {
        require(again == value);
    }
}

void readNumbers(const MemoryPreferencesStore& store) {
    roundTrip(store, korvalt::loadBaselinePaceMinPerKm, korvalt::saveBaselinePaceMinPerKm);
    roundTrip(store, korvalt::loadCompassUseTrueNorth, korvalt::saveCompassUseTrueNorth);
    roundTrip(store, korvalt::loadCompassDeviationThresholdDeg,
              korvalt::saveCompassDeviationThresholdDeg);
    (void)korvalt::loadCompassNavEnabled(store);
    roundTrip(store, korvalt::loadUseRobustGeorefFit, korvalt::saveUseRobustGeorefFit);
    roundTrip(store, korvalt::loadGeorefMaxOrder, korvalt::saveGeorefMaxOrder);
    roundTrip(store, korvalt::loadStretchLpPercent, korvalt::saveStretchLpPercent);
    roundTrip(store, korvalt::loadTrackTailSeconds, korvalt::saveTrackTailSeconds);
    roundTrip(store, korvalt::loadWindowRadiusM, korvalt::saveWindowRadiusM);
    roundTrip(store, korvalt::loadViewRadiusM, korvalt::saveViewRadiusM);
    roundTrip(store, korvalt::loadMemoryRecallRadiusPx, korvalt::saveMemoryRecallRadiusPx);
    roundTrip(store, korvalt::loadMemorialRadiusM, korvalt::saveMemorialRadiusM);
    roundTrip(store, korvalt::loadHubCatalogMode, korvalt::saveHubCatalogMode);
    roundTrip(store, korvalt::loadLandmarkHuntOrderOverride,
              korvalt::saveLandmarkHuntOrderOverride);
    roundTrip(store, korvalt::loadRgVizPrefs, korvalt::saveRgVizPrefs);
    roundTrip(store, korvalt::loadModeTrackColors, korvalt::saveModeTrackColors);
    roundTrip(store, korvalt::LkAutosavePrefs::isEnabled, korvalt::LkAutosavePrefs::setEnabled);
}

void readTexts(MemoryPreferencesStore& store) {
    roundTrip(store, korvalt::HubAnalyticsPrefs::loadFilter,
              korvalt::HubAnalyticsPrefs::saveFilter);
    (void)korvalt::HubAnalyticsPrefs::loadMarked(store);
    (void)korvalt::loadExchangeFolderPath(store);
    (void)korvalt::loadCq01MasteryScores(store);
    (void)korvalt::loadCq01MasterySkipped(store);
    (void)korvalt::ApiConfig::loadBaseUrl(store);
    (void)korvalt::ScenarioHandoffPrefs::load(store);
    static const korvalt::TempFolders folders;
    for (const auto kind : {korvalt::DialogKind::openFile, korvalt::DialogKind::saveFile,
                            korvalt::DialogKind::chooseFolder, korvalt::DialogKind::image,
                            korvalt::DialogKind::photo}) {
        (void)korvalt::dialogPlace(store, folders, kind, std::nullopt);
    }

    const auto progress = korvalt::ScenarioPrefs(store).loadProgress();
    (void)korvalt::ScenarioPrefs(store).loadHelpLangCode();
    MemoryPreferencesStore fresh;
    korvalt::ScenarioPrefs(fresh).saveProgress(progress);
    require(korvalt::ScenarioPrefs(fresh).loadProgress() == progress);

    // The stored text also goes through the shared text rules.
    if (const auto text = store.getString(korvalt::settings_keys::kHubFilterQualities)) {
        (void)korvalt::preference_values::splitCommaSet(*text);
    }

    // These two may change the store: a login kept in plain settings moves into the secret
    // store, a device id is made when none is readable.
    korvalt::MemorySecretStore secrets;
    (void)korvalt::AuthSessionStore(store, secrets).load();
    korvalt::FixedRandomSource random(3);
    (void)korvalt::loadOrCreateDeviceId(store, random);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryPreferencesStore store;
    fill(store, std::string_view(reinterpret_cast<const char*>(data), size));
    readNumbers(store);
    readTexts(store);
    return 0;
}
