#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/field/field_frame_values.h"
#include "app/field/field_launch.h"
#include "app/field/field_ports.h"
#include "app/field/field_session.h"
#include "app/field/map_overlay_lists.h"
#include "app/field/tool_command_model.h"
#include "app/scenario/clear_area.h"
#include "app/scenario/scenario_context.h"
#include "app/scenario/scenario_prefs.h"
#include "app/scenario/scenario_session_logger.h"
#include "app/services/app_services.h"
#include "app/services/heading_service.h"
#include "app/services/local_session_store.h"
#include "app/services/track_store.h"
#include "app/texts/ui_copy.h"
#include "app/view_models/field_top_bar_model.h"
#include "app/view_models/map_painter_inputs.h"
#include "base/value_notifier.h"
#include "core/geo/leg_stats.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_snapshot.h"

namespace korvalt {

// What segmentsFromGpsTrack draws: the end of the tail window in seconds after the GPS time
// origin (the last fix's when none), and whether pace colours may replace the trust colours.
struct GpsSegmentOptions {
    std::optional<double> endSec{};
    bool speedColor = false;
};

// The field screen without its widgets: the session, its start-up, saves and end, the scenario
// it hosts, the values of its frame and every command. It runs on the UI thread; what it waits
// for (frames, timers, sheets, dialogs) comes back through the timer seam and the ports, and
// every continuation checks first that the controller is still alive and not disposed.
//
// The operations are grouped by module; each module's source file is named after it
// (field_startup.cpp, scenario_hosting.cpp, scenario_navigation.cpp, field_frame.cpp,
// field_session_io.cpp, field_georeference.cpp, field_stage_geometry.cpp), and the commands of
// later modules join them the same way.
class FieldController {
  public:
    // How often the session is saved while a map is loaded.
    static constexpr std::chrono::seconds kPersistInterval{15};
    static constexpr std::chrono::milliseconds kBlinkStep{250};

    FieldController(const AppServices& services, FieldPorts& ports, FieldLaunch launch);
    // Disposes when that has not happened yet.
    ~FieldController();
    FieldController(const FieldController&) = delete;
    FieldController& operator=(const FieldController&) = delete;

    FieldSession& session() { return s_; }
    const FieldSession& session() const { return s_; }
    const FieldLaunch& launch() const { return launch_; }
    // The screen's own texts in its language.
    UiCopy copy() const { return UiCopy::of(s_.scenario.lang); }
    bool disposed() const { return disposed_; }
    // Sessions written to "session.json" by this controller.
    int sessionSaves() const { return sessionSaves_; }

    // ---- Start-up (field_startup.cpp) ----------------------------------------------------------
    // The construction step: the baseline pace and the cube browser's opening, then `init`.
    // `platformLanguage` is the locale's language code ("ru" gives Russian).
    void start(std::string_view platformLanguage);
    void initPaceAndBrowser();
    void init();
    std::optional<WorkMode> resolveInitialWorkMode() const;
    bool resetFieldForFreshScenario();
    bool restoreLocalSession();
    void beginScenarioSessionLog();

    // ---- Saves, lifecycle and end (field_controller.cpp) ---------------------------------------
    void startSessionPersistTimer();
    void stopSessionPersistTimer();
    // Saves when a map is loaded; failures are swallowed and the next save tries again.
    void persistLocalSession();
    void onLifecycle(FieldLifecycle state);
    // Cancels every timer, saves once more and ends the log (once per controller).
    void dispose();
    // The Exit command: saves, ends the log, stores the progress, then leaves the screen when
    // `leave` and still shown. `done` runs once at the end.
    void onExitField(bool leave = true, std::function<void()> done = {});
    void toast(const std::string& message);

    // ---- Scenario hosting (scenario_hosting.cpp) -----------------------------------------------
    void scheduleScenarioRefresh();
    void refreshScenarioUi();
    ScenarioContext buildScenarioContext(bool includeShowPlayGates = true) const;
    std::optional<CubeDef> pickScenarioCube(const EligibleCubeResult& result,
                                            const ScenarioProgress& progress) const;
    void alignWorkModeToCube(const std::optional<CubeDef>& cube);
    void applyWorkModeLocally(WorkMode mode);
    void selectWorkMode(WorkMode mode);
    void bootstrapScenarioEntry();
    void preselectHubEntryCube();
    void applyHubEntryCube(const CubeDef& cube);
    std::optional<CubeDef> hubEntryCube() const;
    std::optional<std::string> hubEntryCubeId() const;
    std::optional<std::string> resolveHubEntryKey() const;
    void ensureCompletedPlaySurface();
    void noteScenarioAction(std::string_view code);
    void showScenarioCompleteDialog();
    // Saves the progress; its failures are not reported.
    void saveProgress();

    // ---- Navigation (scenario_navigation.cpp) --------------------------------------------------
    void onBack();
    void onNext();
    bool canBack() const;
    bool canNext() const;
    bool canAdvanceManualStep(const CubeDef& cube) const;
    bool canShowScenarioNext() const;
    void onScenarioNext();
    void onScenarioBack();
    bool processSelectable() const;
    std::vector<CubeDef> paralCubes(const EligibleCubeResult& result) const;
    void onProcessPicker();
    void browserPickCube(bool root);
    void onBrowserNext();
    void onBrowserBack();
    std::string browserLabel() const;
    bool selectedCubeIsGpsFact() const;

    // ---- Frame (field_frame.cpp) ---------------------------------------------------------------
    FieldTopBarModel topBarModel() const;
    FieldBody body() const;
    std::optional<std::string> cubeLabel() const;
    std::string emptyStageHint() const;
    std::optional<std::string> scenarioFooterLine() const;
    std::optional<std::string> scenarioDtLabel() const;
    // The Show banner's title; none while no Show result is on the map.
    std::optional<std::string> showModeBannerTitle() const;
    // Anchors of the active georeference set; none without one.
    std::optional<int> compassInfoAnchorCount() const;

    // ---- Tool commands (field_tool_commands.cpp) -----------------------------------------------
    // The row the top bar shows, rebuilt at each build.
    std::vector<FieldAction> cubeActions() const;
    bool actionMatchesCubeKey(const FieldAction& action, std::string_view key) const;
    std::string playActionLabel() const;
    void onShowFromScenario();
    void onPlayFromScenario();

    // ---- Map stage geometry (field_stage_geometry.cpp) -----------------------------------------
    void setStageSize(ViewSize size);
    const std::optional<ViewSize>& stageSize() const { return s_.map.stageSize; }
    const std::optional<Pixel>& tip() const { return s_.map.tip; }
    // The pixel the placement commands act on.
    std::optional<Pixel> arrowTipPixel() const;
    // R: the radius of a course mark in image pixels, by which marks are hit.
    double markerRadiusImagePx() const;
    bool mapLoaded() const { return s_.map.image.has_value() && s_.map.file.has_value(); }
    // Some work mode's pixel track has points.
    bool hasModeTrack() const {
        const auto tracks = s_.tracks.modeTracks.nonEmpty();
        return tracks.begin() != tracks.end();
    }

    // ---- Course, georeference, Show: what hosting reads (field_georeference.cpp) ---------------
    bool courseReady() const;
    int georefPlacedAnchorCount() const;
    std::vector<GeoreferenceAnchorRef> georefAnchorCatalog() const;
    void rebuildTransformFromAnchors(bool logEvent = true,
                                     const std::optional<std::string>& newlyAddedKey = {});
    bool allowShowMap() const;
    bool hasShowOption() const;
    bool canEnter(FieldStage stage) const;
    FieldStage clampRestoredStage(std::optional<FieldStage> stage,
                                  std::optional<WorkMode> mode) const;

    // ---- Session in and out (field_session_io.cpp) ---------------------------------------------
    KvtSnapshot captureKvtSnapshot() const;
    void applySessionFromSnapshot(const KvtSnapshot& snapshot, DecodedImage image,
                                  const std::filesystem::path& file);
    // Makes the image file the session's map; throws what reading or decoding throws.
    void setBackgroundFile(const std::filesystem::path& file);
    // `then` runs once the import has ended, whatever its outcome, while the controller lives.
    void importFromBytes(const std::string& bytes, const std::string& fileName,
                         std::function<void()> then = {});
    void applyKvtImport(const KvtUnpackResult& result);
    void applyGpxFitImport(const ImportedActivity& activity, const MetricChannelSet& channels);
    // Throws StateError without a map and with at most one raw fix.
    std::string packKvtBytes() const;
    void endScenarioSessionLog(bool completed);
    void clearCourses();
    void restoreScenarioFromSnapshot(const KvtSnapshot& snapshot);
    // Reports the map-load step to the scenario, or only refreshes at the hand-off gate.
    void maybeCompleteMapLoadStep();

    // ---- Track segments and map overlays (track_segments.cpp, track_overlays.cpp) --------------
    // Const builders of what the map painters draw besides the map image and the course. Each
    // reads the session and changes nothing; missing data (no transform, no time origin, too few
    // points, another cube) gives an empty list or none. Colours are 0xAARRGGBB.
    std::vector<ColoredPixelSegment> segmentsFromGpsTrack(
        const std::optional<SimilarityTransform>& transform, GpsSegmentOptions options = {}) const;
    std::vector<ColoredPixelSegment> segmentsFromPixelTrack(std::span<const PixelTrackPoint> points,
                                                            std::optional<double> endSec,
                                                            bool speedColors) const;
    std::vector<ColoredPixelSegment> speedSegmentsFromPixelTrack(
        std::span<const PixelTrackPoint> points, std::optional<double> endSec) const;
    std::optional<double> metersPerPixel() const;
    std::vector<Pixel> tickDotsFor(std::span<const PixelTrackPoint> points,
                                   std::optional<double> playheadSec) const;
    std::uint32_t landmarkDisplayColor(const LandmarkAnchor& landmark) const;
    double landmarkPlayAlpha(const LandmarkAnchor& landmark) const;
    // The landmark squares of the GPS canvas, one per enabled landmark.
    std::vector<LandmarkSquareOverlay> landmarkSquareOverlays() const;
    std::vector<LandmarkSquareOverlay> memoryRecallLandmarkOverlays() const;
    std::vector<LandmarkSquareOverlay> markingMarkOverlays() const;
    std::vector<SupportFeatureCrossOverlay> supportFeatureCrossOverlays() const;
    AnalysisCourse paintAnalysisCourse() const;
    std::optional<std::vector<Pixel>> extraOverlayPolyline() const;
    // Built from the current course length without writing it into the CP14/CP15 session.
    std::optional<ClearArea> corridorClearOverlay() const;
    std::optional<HomeRunFog> homeRunFogOverlay() const;
    std::vector<FitLockHandle> fitLockHandleOverlays() const;
    std::optional<std::pair<Pixel, Pixel>> highlightedLegPixels() const;
    // "+<loss>s · <share>%" for the selected leg within `legStats` (the leg analysis's table).
    std::optional<std::string> selectedLegLossLabel(std::span<const LegStat> legStats) const;
    bool selectedTargetNeedsTime() const;
    // All of the above for one frame (map_overlay_lists.cpp). Built again only after the session
    // changed (`changed`, `invalidateMapOverlays`), the replay moved or the options differ.
    const MapOverlayLists& mapOverlayLists(GpsSegmentOptions gps = {}) const;
    void invalidateMapOverlays() { ++overlayRevision_; }
    // How many times the lists were built, for the benchmark and the tests.
    int mapOverlayBuilds() const { return overlayBuilds_; }

    // ---- Leg path editing (leg_path_editing.cpp) -----------------------------------------------
    // The map-plan commands of the track stage and Draw of the play stage.
    void onTapSelectTarget();
    void onPathBend();
    void onUndoBend();
    void runBrownianA();
    void copyGpsToCurrentMode();
    void onDrawRouteFromPlay();
    // Selects, switches or closes the leg target whose control is within R of `pixel`.
    void selectTrackTargetAt(const Pixel& pixel, bool reportMiss);
    void closeLegToTarget(int legIndex, bool clearSelection = true);
    std::optional<Duration> cumulativeForControl(int index) const;
    Duration prevCumulativeForControl(int index) const;
    void ensureEditBaseTrack(WorkMode mode);

    // ---- Settings, help and the export cell (field_settings.cpp, field_help.cpp) ---------------
    void showSettings();
    void showMapSettings();
    void showStretchAndHelpSettings();
    void showTrackColorSettings();
    void askPlaybackDuration();
    void showHelp();
    void showCubeHelp(const CubeDef& cube);
    // What Help shows now: the current cube's help, else the stage's.
    HelpSheet helpSheet() const;
    HelpSheet stageHelpSheet() const;
    HelpSheet cubeHelpSheet(const CubeDef& cube) const;
    void onExportLog();
    // Titles of the map-drawing modes while their cube is current.
    std::string cp09DisplayTitle() const;
    std::string cp10DisplayTitle() const;

    // ---- Later modules' operations that hosting calls; each does nothing until its module
    // lands (field_later_modules.cpp) -------------------------------------------------------------
    void syncTrainingModesForCube(const std::optional<CubeDef>& cube,
                                  const std::optional<std::string>& previousId);
    void finalizeModeSessionToLog(const CubeDef& cube);
    void stopHomeRunTicker();
    void stopMarkingTicker();
    void syncGpsToPixelTrack();
    void maybeApplyGpsDerivedLength();
    void recomputeMetrics();
    void syncParamsDistance();
    void syncParamsFromGeometry();
    void syncDesktopCompassFromAnchors();
    bool cognitiveDone() const;
    bool supportApproachEligible() const;
    bool homeRunEligible() const;
    // The stage's command row; empty until the stage rows land.
    std::vector<FieldAction> stageActions(FieldStage stage) const;
    std::string showActionLabel() const;
    void onShowAction();
    void togglePlay();
    void onExportKvt(bool fromScenario);
    void onFinishHuntSearch();
    // Tests see which later command a tap reaches while those commands do nothing yet.
    void setLaterCommandSpy(std::function<void(std::string_view)> spy) {
        laterCommandSpy_ = std::move(spy);
    }

  private:
    void reachLater(std::string_view command) {
        if (laterCommandSpy_) {
            laterCommandSpy_(command);
        }
    }
    std::function<void(std::string_view)> laterCommandSpy_;
    // What the top bar's dial follows; owned here so they outlive every bar built from a model.
    mutable ValueNotifier<std::optional<double>> headingNotifier_;
    mutable ValueNotifier<bool> compassLiveNotifier_;

    // `task` wrapped so that it does nothing once the controller is gone or disposed.
    template <class F>
    auto guarded(F task) {
        return
            [alive = std::weak_ptr<bool>(alive_), task = std::move(task)](auto&&... args) mutable {
                if (auto a = alive.lock(); a && *a) {
                    task(std::forward<decltype(args)>(args)...);
                }
            };
    }
    bool shown() const { return !disposed_ && ports_.isShown(); }
    void changed() {
        invalidateMapOverlays();
        if (!disposed_) {
            ports_.changed();
        }
    }
    void setSelectedCube(const std::optional<CubeDef>& cube);
    void applyCubeAsCurrent(const CubeDef& cube);
    void maybeOpenBrowserEntryCube();
    void startBlink();
    std::optional<std::string> scenarioText(std::string_view key) const;

    AppServices services_;
    FieldPorts& ports_;
    const FieldLaunch launch_;
    FieldSession s_;

    // Stores, clients and the log writer of this screen.
    TrackStore trackStore_;
    LocalSessionStore localSessionStore_;
    ScenarioPrefs scenarioPrefs_;
    HeadingService headingService_;
    ScenarioSessionLogger sessionLogger_;
    bool sessionLogEnded_ = false;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool disposed_ = false;
    bool saving_ = false;
    bool saveAgain_ = false;
    int sessionSaves_ = 0;
    // The cube browser's entry waits for both the baseline pace and the catalogue.
    bool browserEntryPending_ = false;
    bool paceLoaded_ = false;

    // The track module's lists of the last frame and what they were built from.
    struct MapOverlayKey {
        std::uint64_t revision = 0;
        std::optional<double> endSec;
        bool speedColor = false;
        double playTSec = 0.0;
        bool playing = false;
        FieldStage stage = FieldStage::mode;
        bool operator==(const MapOverlayKey&) const = default;
    };
    std::uint64_t overlayRevision_ = 0;
    mutable std::optional<std::pair<MapOverlayKey, MapOverlayLists>> overlayCache_;
    mutable int overlayBuilds_ = 0;
};

}  // namespace korvalt
