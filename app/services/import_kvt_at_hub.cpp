#include "app/services/import_kvt_at_hub.h"

#include <optional>

#include "app/scenario/migrate_legacy_scenario_id.h"
#include "app/scenario/scenario_prefs.h"
#include "app/scenario/scenario_progress_kvt.h"
#include "app/services/local_session_store.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {

namespace {

constexpr const char* kDefaultScenarioId = "S01";

ScenarioProgress progressOf(const KvtSnapshot& snapshot) {
    if (snapshot.session.scenario) {
        ScenarioProgress progress =
            ScenarioProgressKvt::fromKvt(snapshot.session.scenario->progress);
        // An id the translation does not know is kept as stored.
        progress.scenarioId = migrateLegacyScenarioId(snapshot.session.scenario->id)
                                  .value_or(snapshot.session.scenario->id);
        progress.selectedCubeId.reset();
        return progress;
    }
    std::optional<std::string_view> stored;
    if (snapshot.scenarioId) {
        stored = *snapshot.scenarioId;
    }
    return ScenarioProgress::fresh(migrateLegacyScenarioId(stored).value_or(kDefaultScenarioId));
}

}  // namespace

ImageDecodeError packageImageError(const ImageDecodeError& error) {
    return ImageDecodeError(std::string(KvtExchange::kImageEntryName) +
                            " in the package: " + error.what());
}

DecodedImage decodePackageImage(const ImageDecoder& images, std::string_view bytes) {
    try {
        return images.decode(bytes);
    } catch (const ImageDecodeError& e) {
        throw packageImageError(e);
    }
}

KvtHubImportResult restoreKvtFilesAtHub(std::string_view packageBytes, const Folders& folders,
                                        const ImageDecoder& images, const LocalZone& zone,
                                        const std::function<void(int ahead)>& stepBegins) {
    const auto step = [&stepBegins](int ahead) {
        if (stepBegins) {
            stepBegins(ahead);
        }
    };
    step(3);
    const KvtUnpackResult unpacked = KvtExchange::unpack(packageBytes, zone);
    step(2);
    // The field screen shows the map from these bytes; ones it could not show must not replace
    // the saved session.
    if (unpacked.imageBytes && !unpacked.imageBytes->empty()) {
        decodePackageImage(images, *unpacked.imageBytes);
    }
    const ScenarioProgress progress = progressOf(unpacked.snapshot);

    // The map, the session and the track are switched as one: a crash leaves the saved session
    // that was there or the package's, never one's course over the other's map. Each is written
    // beside the old files as it is made, so a long session's text is never held whole; a
    // session that cannot be written (JsonValueError) leaves the old files as they were.
    const LocalSessionStore session(folders, zone);
    LocalSessionSwitch saved(session);
    if (unpacked.imageBytes && !unpacked.imageBytes->empty()) {
        saved.writeMapImage(*unpacked.imageBytes);
    } else {
        saved.removeMapImage();
    }
    step(1);
    saved.saveSession(unpacked.snapshot);
    step(0);
    saved.replaceTrack(unpacked.snapshot.session.rawGpsPoints);
    // The progress switches in with the files: the preferences belong to the window's thread and
    // take it only after the switch, and whatever comes between (a close that leaves nobody to
    // hand it over, a kill) must not leave the package's session under the old progress.
    saved.stageProgress(progress);
    saved.commit();
    return {progress.scenarioId, progress};
}

namespace {

// The progress a switch of the saved set left for the preferences, if one waits. Throws IoError.
LocalSessionStore::SetProgress waitingSetProgress(const LocalSessionStore& store) {
    LocalSessionStore::SetProgress waiting = store.loadSetProgress();
    if (waiting.state == LocalSessionStore::SetProgressState::unreadable) {
        // Written whole or not at all, so only damaged from outside: the session it came with
        // still names its scenario and progress.
        if (const std::optional<KvtSnapshot> saved = store.loadSession()) {
            waiting.progress = progressOf(*saved);
        }
    }
    return waiting;
}

}  // namespace

bool handOverSetProgress(const LocalSessionStore& store, PreferencesStore& preferences) {
    try {
        const LocalSessionStore::SetProgress waiting = waitingSetProgress(store);
        if (waiting.state == LocalSessionStore::SetProgressState::none) {
            return true;
        }
        // Removed only once the preferences hold it: a kill between the two hands it over
        // again, which changes nothing.
        return ScenarioPrefs(preferences).saveProgress(waiting.progress) &&
               store.removeSetProgress(preferences);
    } catch (const std::exception&) {
        // A folder that cannot be reached: the progress waits there for the next time.
        return false;
    }
}

std::optional<ScenarioProgress> progressOfNextStart(const LocalSessionStore& store,
                                                    PreferencesStore& preferences) {
    try {
        LocalSessionStore::SetProgress waiting = waitingSetProgress(store);
        if (waiting.state != LocalSessionStore::SetProgressState::none) {
            return std::move(waiting.progress);
        }
    } catch (const std::exception&) {
        // A folder that cannot be reached: the next start reads the preferences too.
    }
    return ScenarioPrefs(preferences).loadProgress();
}

KvtHubImportResult importKvtAtHub(std::string_view packageBytes, PreferencesStore& preferences,
                                  const Folders& folders, const ImageDecoder& images,
                                  const LocalZone& zone) {
    KvtHubImportResult restored = restoreKvtFilesAtHub(packageBytes, folders, images, zone);
    handOverSetProgress(LocalSessionStore(folders, zone), preferences);
    return restored;
}

RestoreKvtAtHub restoreKvtAtHubInOneStep(PreferencesStore& preferences, const Folders& folders,
                                         const ImageDecoder& images, const LocalZone& zone) {
    return [&preferences, &folders, &images, &zone](
               std::string packageBytes, std::function<void(Result<KvtHubImportResult>)> done) {
        std::optional<Result<KvtHubImportResult>> outcome;
        try {
            outcome = Result<KvtHubImportResult>::success(
                importKvtAtHub(packageBytes, preferences, folders, images, zone));
        } catch (...) {
            outcome = Result<KvtHubImportResult>::failure(std::current_exception());
        }
        packageBytes = std::string();
        if (done) {
            done(std::move(*outcome));
        }
    };
}

}  // namespace korvalt
