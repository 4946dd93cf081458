#include <iostream>

#include "app/field/field_controller.h"
#include "app/scenario/memory_recall_prefs.h"
#include "app/services/baseline_pace_prefs.h"
#include "app/services/compass_prefs.h"
#include "app/services/cq01_mastery_record.h"
#include "app/services/georef_prefs.h"
#include "app/services/landmark_hunt_prefs.h"
#include "app/services/memorial_store.h"
#include "app/services/stretch_prefs.h"
#include "app/services/track_tail_prefs.h"
#include "base/atomic_file_writer.h"

namespace korvalt {

namespace {

std::optional<WorkMode> workModeOfEntryKey(std::optional<std::string_view> key) {
    if (key == "mapPlan" || key == "cognitiveTest") {
        return WorkMode::mapPlan;
    }
    if (key == "gpsFact") {
        return WorkMode::gpsFact;
    }
    return std::nullopt;
}

LandmarkHuntOrder huntOrderFor(const PreferencesStore& prefs,
                               const std::optional<ScenarioDef>& scenario) {
    if (auto stored = loadLandmarkHuntOrderOverride(prefs)) {
        return *stored;
    }
    return scenario && scenario->huntOrder == "any" ? LandmarkHuntOrder::any
                                                    : LandmarkHuntOrder::sequential;
}

// A saved session without its map (a package without one restored at the hub, or what the field
// screen imported before any map) into `snapshot`, its fixes moved into `apply`. None when there
// is no session, or when the current track is no longer the session's (a track written alone
// since, as an older version wrote an import without a map): the newer track is what goes on,
// never the older session over it.
void readSessionWithoutMap(const LocalSessionStore& store, const TrackStore& tracks,
                           std::optional<KvtSnapshot>& snapshot, FieldSessionApply& apply) {
    if (!store.hasSessionToContinue()) {
        return;
    }
    std::optional<KvtSnapshot> saved = store.loadSession();
    if (!saved || !fixesLookSame(tracks.loadCurrent().points, saved->session.rawGpsPoints)) {
        return;
    }
    apply.rawGps = std::move(saved->session.rawGpsPoints);
    saved->session.rawGpsPoints.clear();
    // Pixel tracks go without their map; dropped here rather than copied in and cleared there.
    for (const WorkMode mode : kWorkModes) {
        if (KvtModeData* data = saved->modes.find(mode)) {
            data->track.points = {};
        }
    }
    snapshot = std::move(saved);
}

}  // namespace

void FieldController::start(std::string_view platformLanguage) {
    initPaceAndBrowser();
    s_.scenario.lang = platformLanguage == "ru" ? HelpLang::ru : HelpLang::en;
    startBlink();
    s_.scenario.workMode =
        launch_.initialWorkMode ? launch_.initialWorkMode : workModeOfEntryKey(launch_.hubEntryKey);
    init();
}

void FieldController::initPaceAndBrowser() {
    if (disposed_) {
        return;
    }
    s_.modes.pace = SessionPaceController(loadBaselinePaceMinPerKm(services_.preferences));
    if (launch_.cubeBrowser) {
        s_.scenario.cubeBrowserProgress = CubeBrowserProgress{};
    }
    changed();
    if (launch_.cubeBrowser) {
        services_.timers.afterFrame(guarded([this] {
            paceLoaded_ = true;
            browserEntryPending_ = true;
            maybeOpenBrowserEntryCube();
        }));
    }
}

// The browser opens its first cube once both the baseline pace and the catalogue with its texts
// are in, whichever comes last, so a pace read quickly never opens the picker in place of the
// cube the hub asked for.
void FieldController::maybeOpenBrowserEntryCube() {
    if (!browserEntryPending_ || !paceLoaded_ || !s_.scenario.registry || !s_.scenario.copy ||
        !shown()) {
        return;
    }
    browserEntryPending_ = false;
    const CubeDef* cube =
        launch_.entryCubeId ? s_.scenario.registry->cube(*launch_.entryCubeId) : nullptr;
    if (cube == nullptr) {
        browserPickCube(true);
        return;
    }
    if (!s_.scenario.cubeBrowserProgress) {
        s_.scenario.cubeBrowserProgress = CubeBrowserProgress{};
    }
    s_.scenario.cubeBrowserProgress->currentCubeId = cube->id;
    applyCubeAsCurrent(*cube);
    changed();
    scheduleScenarioRefresh();
}

void FieldController::init() {
    auto& sc = s_.scenario;
    try {
        sc.registry = ScenarioRegistry::load(services_.assets, services_.scenarioRegistryCache);
        sc.copy = ScenarioCopy::load(sc.lang, services_.assets, services_.scenarioCopyCache);
        sc.engine.emplace(sc.registry, sc.copy);
    } catch (const std::exception& e) {
        std::cerr << "Field screen: scenario catalogue not loaded: " << e.what() << '\n';
    }
    try {
        sc.analytics = ScenarioAnalyticsCatalog::loadAsset(services_.assets);
    } catch (const std::exception& e) {
        std::cerr << "Field screen: scenario analytics not loaded: " << e.what() << '\n';
    }

    // An id the catalogue does not know runs "S01" from its start: a progress of another
    // scenario would not fit its route.
    const ScenarioDef* requested =
        sc.registry ? sc.registry->scenario(launch_.scenarioId) : nullptr;
    const ScenarioDef* fallback = sc.registry ? sc.registry->scenario("S01") : nullptr;
    auto setScenario = [&] {
        sc.scenario.reset();
        sc.progress.reset();
        if (const ScenarioDef* def = requested != nullptr ? requested : fallback) {
            sc.scenario = *def;
            sc.progress = requested != nullptr && launch_.initialProgress
                              ? *launch_.initialProgress
                              : ScenarioProgress::fresh(def->id);
        } else if (sc.registry) {
            std::cerr << "Field screen: the catalogue holds neither " << launch_.scenarioId
                      << " nor S01; going on without a scenario\n";
        }
    };
    setScenario();
    if (!sc.workMode) {
        sc.workMode = resolveInitialWorkMode();
    }
    if (!launch_.resume) {
        bootstrapScenarioEntry();
    }

    const PreferencesStore& prefs = services_.preferences;
    s_.tracks.modeTrackColors = loadModeTrackColors(prefs);
    s_.course.stretchLpPercent = loadStretchLpPercent(prefs);
    s_.tracks.compassDeviationThresholdDeg = loadCompassDeviationThresholdDeg(prefs);
    s_.tracks.compassUseTrueNorth = loadCompassUseTrueNorth(prefs);
    s_.tracks.compassNavEnabled = loadCompassNavEnabled(prefs);
    s_.cognitive.cq01MasteryScores = loadCq01MasteryScores(prefs);
    s_.cognitive.cq01MasterySkipped = loadCq01MasterySkipped(prefs);
    s_.tracks.trackTailSeconds = loadTrackTailSeconds(prefs);
    s_.show.rgVizPrefs = loadRgVizPrefs(prefs);
    s_.georef.maxOrder = loadGeorefMaxOrder(prefs);
    s_.modes.memoryRecallRadiusPx = loadMemoryRecallRadiusPx(prefs);
    s_.memorials.radiusM = loadMemorialRadiusM(prefs);
    s_.georef.useRobustFit = loadUseRobustGeorefFit(prefs);
    s_.course.modeParams.applyStretchLp(s_.course.stretchLpPercent);
    s_.georef.huntOrder = huntOrderFor(prefs, sc.scenario);

    const bool importing = importBytes_.has_value();
    if (!importing && launch_.resume) {
        restoreLocalSession(guarded([this](bool restored) { initAfterRestore(restored, false); }));
        return;
    }
    initAfterRestore(!importing && resetFieldForFreshScenario(), importing);
}

void FieldController::initAfterRestore(bool restored, bool importing) {
    auto& sc = s_.scenario;
    if (!sc.workMode) {
        sc.workMode = resolveInitialWorkMode();
    }
    if (!restored && !importing) {
        // The store skips a line it cannot read (a write cut short), so a damaged file still
        // gives the fixes before it and never stops the start.
        try {
            TrackFileContents current = trackStore_.loadCurrent();
            if (!current.points.empty()) {
                s_.tracks.rawGps = std::move(current.points);
            }
        } catch (const std::exception& e) {
            std::cerr << "Field screen: current track not read: " << e.what() << '\n';
        }
        if (launch_.resume && shown()) {
            toast(s_.scenario.lang == HelpLang::ru
                      ? "Нет сохранённой сессии — загрузите карту или Import .kvt"
                      : "No saved session — load a map or Import .kvt");
        }
    }

    auto finish = [this, restored, importing] {
        s_.tracks.compassBorderAlert = false;
        if (shown() && launch_.resume && (restored || importing)) {
            toast(std::string(copy().sessionRestoredStatus()));
            tellHeldCourse();
        }
        beginScenarioSessionLog();
        scheduleScenarioRefresh();
        maybeOpenBrowserEntryCube();
        changed();
    };

    if (importing) {
        // The file is the import's to let go: it is not kept beside what it becomes.
        std::string bytes = std::move(*importBytes_);
        importBytes_.reset();
        importFromBytes(std::move(bytes), launch_.importFileName.value_or("import.kvt"),
                        guarded([this, finish] {
                            ensureCompletedPlaySurface();
                            refreshScenarioUi();
                            if (shown() && !mapLoaded()) {
                                toast(s_.scenario.lang == HelpLang::ru
                                          ? "Импорт не загрузил карту"
                                          : "Import did not load a map");
                            }
                            finish();
                        }));
        return;
    }
    if (restored) {
        ensureCompletedPlaySurface();
        refreshScenarioUi();
    } else if (!sc.selectedCube) {
        bootstrapScenarioEntry();
    } else {
        refreshScenarioUi();
    }
    finish();
}

std::optional<WorkMode> FieldController::resolveInitialWorkMode() const {
    if (launch_.initialWorkMode) {
        return launch_.initialWorkMode;
    }
    std::optional<std::string> key = launch_.hubEntryKey;
    if (!key) {
        const auto& scenario = s_.scenario.scenario;
        if (!scenario || scenario->entryModes.empty()) {
            return WorkMode::mapPlan;
        }
        const auto& modes = scenario->entryModes;
        key = std::find(modes.begin(), modes.end(), "mapPlan") != modes.end() ? "mapPlan"
                                                                              : modes.front();
        if (auto cubeId = scenario->entryCubeFor(*key); cubeId && s_.scenario.registry) {
            if (const CubeDef* cube = s_.scenario.registry->cube(*cubeId); cube && cube->mode) {
                return cube->mode;
            }
        }
    }
    return workModeOfEntryKey(key);
}

bool FieldController::resetFieldForFreshScenario() {
    // The map, the session and the track go as one: a crash leaves all or none of them.
    writer_.clearSavedSet();
    auto& sc = s_.scenario;
    if (sc.registry) {
        const ScenarioDef* def = sc.registry->scenario(launch_.scenarioId);
        const bool known = def != nullptr;
        if (def == nullptr) {
            def = sc.registry->scenario("S01");
        }
        if (def != nullptr) {
            sc.scenario = *def;
            sc.progress = known && launch_.initialProgress ? *launch_.initialProgress
                                                           : ScenarioProgress::fresh(def->id);
        }
    }
    s_.georef.huntOrder = huntOrderFor(services_.preferences, sc.scenario);
    return false;
}

void FieldController::restoreLocalSession(std::function<void(bool restored)> done) {
    // The saved session of a big package takes seconds to read and decode: that happens aside,
    // and only the apply runs here. The session is saved again with its track as one set, and
    // the continuation waits for that.
    struct Restore {
        std::optional<KvtSnapshot> snapshot;
        std::optional<DecodedImage> image;
        std::filesystem::path file;
        FieldSessionApply apply;
    };
    auto restore = std::make_shared<Restore>();
    // In the writer's turn: nothing is written while the saved set is read, and no save asked
    // meanwhile lands before the session is saved back.
    writer_.inTurn([this, restore, done = std::move(done)](SaveTurn turn) {
        ports_.runAsideAs(
            BusyWork::openingSession,
            [restore, &store = localSessionStore_, &tracks = trackStore_,
             &images = services_.images] {
                try {
                    if (!store.hasPersistedSession()) {
                        readSessionWithoutMap(store, tracks, restore->snapshot, restore->apply);
                        return;
                    }
                    std::optional<KvtSnapshot> snapshot = store.loadSession();
                    if (!snapshot) {
                        return;
                    }
                    const std::filesystem::path file = store.mapImageFile();
                    const std::optional<std::string> bytes = readFileBytes(file);
                    if (!bytes || bytes->empty()) {
                        return;
                    }
                    restore->image = images.decode(*bytes);
                    restore->file = file;
                    takeTracksOut(*snapshot, restore->apply);
                    restore->snapshot = std::move(snapshot);
                } catch (const std::exception& e) {
                    std::cerr << "Field screen: saved session not restored: " << e.what() << '\n';
                    restore->snapshot.reset();
                }
            },
            guarded([this, restore, done, turn] {
                if (!restore->snapshot) {
                    turn.end();
                    done(false);
                    return;
                }
                if (!restore->image) {
                    // The track file is the session's already: nothing is written.
                    try {
                        // Into a screen without a map: applied at once.
                        applySessionWithoutMap(
                            std::make_shared<const KvtSnapshot>(std::move(*restore->snapshot)),
                            std::move(restore->apply), [](bool) {});
                        // Saved as it came back, without a map: an import into it later goes
                        // with its session, never beside a stale one.
                        broughtWithoutMap_ = true;
                    } catch (const std::exception& e) {
                        std::cerr << "Field screen: saved session not restored: " << e.what()
                                  << '\n';
                    }
                    restore->snapshot.reset();
                    turn.end();
                    done(true);
                    return;
                }
                restore->apply.turn = turn;
                try {
                    applySessionFromSnapshot(*restore->snapshot, std::move(*restore->image),
                                             restore->file, std::move(restore->apply),
                                             guarded([this, done, turn] {
                                                 turn.end();
                                                 done(mapLoaded());
                                             }));
                } catch (const std::exception& e) {
                    std::cerr << "Field screen: saved session not restored: " << e.what() << '\n';
                    turn.end();
                    done(false);
                }
                restore->snapshot.reset();
            }));
    });
}

void FieldController::beginScenarioSessionLog() {
    const auto& sc = s_.scenario;
    if (!sc.scenario || !sc.copy) {
        return;
    }
    try {
        sessionLogger_.beginSession(*sc.copy, sc.workMode, launch_.resume, sc.scenario->id);
        // The first cube was chosen before the run was open; the log starts with it.
        if (sc.selectedCube) {
            sessionLogger_.logCubeEnter(*sc.selectedCube, *sc.copy);
        }
    } catch (const std::exception& e) {
        std::cerr << "Field screen: session log not begun: " << e.what() << '\n';
    }
}

}  // namespace korvalt
