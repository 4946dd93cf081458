#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/field/field_frame_values.h"
#include "app/field/field_launch.h"
#include "app/field/field_ports.h"
#include "app/field/field_session.h"
#include "app/field/map_paint_assembly.h"
#include "app/field/map_pointer_router.h"
#include "app/field/tool_command_model.h"
#include "app/scenario/scenario_context.h"
#include "app/scenario/scenario_prefs.h"
#include "app/scenario/scenario_session_logger.h"
#include "app/services/account/api_client.h"
#include "app/services/account/lk_autosave_service.h"
#include "app/services/app_services.h"
#include "app/services/gps_trust_colors.h"
#include "app/services/heading_service.h"
#include "app/services/local_session_store.h"
#include "app/services/track_store.h"
#include "app/texts/ui_copy.h"
#include "app/view_models/field_top_bar_model.h"
#include "base/value_notifier.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_snapshot.h"

namespace korvalt {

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
    // `leave` and still shown. `done` runs once at the end, unless the screen goes first.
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
    // Not const: the row's taps are commands on this controller.
    FieldTopBarModel topBarModel();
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
    std::vector<FieldAction> cubeActions();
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

    // ---- Map stage: pointer input and painting (map_stage.cpp) ---------------------------------
    // Pointer, scale, wheel and key input on the map stage go through one router, made on first
    // use and disposed with the controller.
    MapPointerRouter& pointerRouter();
    void onMapPointerDown(const PointerEvent& event);
    void onMapPointerMove(const PointerEvent& event);
    void onMapPointerUp(const PointerEvent& event);
    void onMapPointerCancel();
    void onMapScaleStart(const ScaleEvent& event);
    void onMapScaleUpdate(const ScaleEvent& event);
    void onMapScaleEnd();
    // A middle- or right-button drag, or Space with the left button.
    void onMapPan(StageOffset delta);
    // One wheel notch about the cursor.
    void onMapWheel(bool zoomIn, StageOffset cursor);
    // One zoom key press about the stage centre.
    void onZoomKey(bool zoomIn);
    // The playback slider: stops the replay and moves its head.
    void seekPlayback(double tSec);
    // The blink phase as a value in [0, 1].
    double blinkValue() const { return s_.timers.blinkForward ? 1.0 : 0.0; }
    // Called at every blink step, so the stage repaints without a rebuild of the screen.
    void setBlinkListener(std::function<void()> listener) { blinkListener_ = std::move(listener); }
    // The painting of one frame: the analysis painter's input in map-plan work, the canvas
    // painter's in GPS-fact work and while no work mode is set.
    using MapStagePaint = std::variant<AnalysisMapPainterInput, MapCanvasPainterInput>;
    MapStagePaint paintMapStage();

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
    // Ends the log once per screen, after the personal-account autosave of the session. While
    // the controller lives the autosave is awaited and its outcome shown; on dispose the log is
    // ended at once and the upload handed to the run's background work.
    void endScenarioSessionLog(bool completed, std::function<void()> then = {});
    void clearCourses();
    void restoreScenarioFromSnapshot(const KvtSnapshot& snapshot);
    // Reports the map-load step to the scenario, or only refreshes at the hand-off gate.
    void maybeCompleteMapLoadStep();

    // ---- Stage command rows (field_stage_rows.cpp, field_track_rows.cpp) ----------------------
    // Every command the stage can offer now; the cube's keys choose among them. Built afresh at
    // each build; the taps act on the controller at the moment of the tap.
    std::vector<FieldAction> stageActions(FieldStage stage);
    bool canDrawRouteFromPlay() const;
    bool brownianEnabled() const;
    bool gpsLandmarkStampAllowed() const;

    // ---- Course placement and timing (field_course.cpp, field_course_params.cpp) --------------
    // The course stage's Start, Control and Finish.
    void onStart();
    void onControl();
    void onFinish();
    // Map-plan placement at the tip.
    void onAnalysisStart();
    void onAnalysisKp();
    void onAnalysisFinish();
    void onStartGpsFact();
    void onFinishGpsFact();
    // The parameters of the current work mode, of the map plan without one.
    CourseParamsState& courseParams();
    const CourseParamsState& courseParams() const;
    // Analysis controls that are not the finish.
    int geometryKpCount() const;
    // Strictly closer than 2R.
    bool centersCloserThan2R(const Pixel& a, const Pixel& b) const;
    void recomputeMetrics();
    void syncParamsDistance();
    void syncParamsFromGeometry();
    void onParams();
    void openParamsEditor();
    void applyParamsToCourse();
    void retimeCurrentModeTrack();
    void freezeGpsTrackAtFinish();
    // The editor's protocol import: checks the course, asks the server to parse the athlete's
    // splits and answers once through `done` (a ProtocolParseException for the known kinds);
    // a matching answer sets the competition id.
    void fetchAndParseProtocol(ParseProtocolRequest request,
                               ResultCallback<ProtocolParseAnswer> done);

    // ---- Commands the rows tap whose modules are still to come; each only tells the spy
    // (field_later_commands.cpp) ---------------------------------------------------------------
    void onCp11Pivot();
    void onCp11Angle();
    void onCp11Rotate();
    void onHomeRunHideMap();
    void onHomeRunShowMap();
    void onHomeRunPeekRun();
    void onCp10NextPoint();
    void onCp10Category();
    void onCp10Type();
    void onCp10PlaceAtTip();
    void onMemoryPeek();
    void onMemoryContinue();
    void onMemoryRecallStart();
    void onMemoryRecallControl();
    void onMemoryRecallFinish();
    // The Start and Stop of the cognitive cube "CQ01" … "CQ10".
    void cognitiveStart(std::string_view cubeId);
    void cognitiveStop(std::string_view cubeId);
    void skipCq01Mastery();
    bool cq01MasteryOk() const;
    void cf43ShowParams();
    void cf43Start();
    void placeMarkingAtTip();
    void copyGpsToCurrentMode();
    void runBrownianA();
    void onTapSelectTarget();
    void onPathBend();
    void onUndoBend();
    void onCompareAction();
    void pickPlayOrigin();
    void onDrawRouteFromPlay();
    void onShare();

    // ---- Export and personal-account upload (field_export.cpp) --------------------------------
    // Export: packs the session, asks where to save it and writes it there.
    void onExportKvt(bool fromScenario = false);
    // Uploads or queues the session's package when the autosave is on; `done` gets the result
    // while the controller lives.
    void maybeAutosaveToLk(std::optional<std::string> sessionLogId,
                           std::function<void(LkAutosaveResult)> done);
    // The server sheet's Upload.
    void uploadKvtToLk();
    // Opens the server sheet.
    void onServer();

    // ---- Memorial places and tracks (memorial_commands.cpp, memorial_tracks.cpp) -------------
    // The server's places, each replaced by the local one of the same id, then the local places
    // the server lacks. A failing listing leaves the local ones. Answers while the controller
    // lives.
    void loadMemorialCatalogMerged(std::function<void(std::vector<MemorialPlace>)> done);
    void onCf41ReadGps();
    void onCf41Photo();
    void onCf41Radius();
    void onCf41Others();
    void onCf41SaveServer();
    void onCf41Export();
    std::vector<MemorialTrackPoint> cf42TrackFromGps() const;
    void cf42PickMemorialWaypoint();
    void cf42Save();
    void cf42SaveServer();
    void cf42Export();
    void cp17PickTrack();
    void cp17SelectNextWp();
    void cp17BindAtTip();

    // ---- Memorial anchor binding and GPS fit mode (memorial_binding.cpp) -----------------------
    // CP13: `kind` is "start", "control", "finish" or "landmark"; binds the mark under the tip to
    // a memorial place.
    void onCp13Bind(std::string_view kind);
    void onGpsFitAction();

    // ---- Map loading (field_map_loading.cpp) ---------------------------------------------------
    // The map-from-file command: an image picked in the gallery becomes the map.
    void onFile();
    // The map-from-catalogue command: probes the site, opens the browser, loads the download.
    void onSkarbo();

    // ---- Landmarks (landmark_commands.cpp) -----------------------------------------------------
    void onLandmark();
    void onLandmarkPlan();
    void addPlannedLandmark(int sequence, const Pixel& pixel);
    // The hint prompt; `done` gets the trimmed text, none for Skip or a dismissal.
    void promptLandmarkHint(std::optional<std::string> initial,
                            std::function<void(std::optional<std::string>)> done);
    void editOrRemoveLandmarkAt(std::size_t index);
    // The first enabled landmark whose marker holds `pixel`.
    std::optional<std::size_t> landmarkAtTip(const Pixel& pixel) const;
    bool hasPendingHuntLandmarks() const;
    void onGeorefAnchorRemoved();
    // Records a binding and rebuilds with `georefKey` as the newly added anchor.
    void noteSfSwitch(const std::optional<std::string>& georefKey = {});

    // ---- Georeference (field_georeference.cpp) -------------------------------------------------
    // Returns the number of outlier anchors of the fit.
    int applyGeorefPlan(const GeoreferencePlan& plan,
                        const std::vector<GeoreferenceAnchorRef>& catalog, bool logEvent = true);
    void updateMaxActiveAnchorAccuracy(const GeoreferenceAnchorMap& byKey,
                                       const GeoreferencePlan& plan,
                                       const GeoreferenceFitResult& fit);
    std::optional<Pixel> singleGeorefAnchorPixel() const;
    std::optional<int> georefFitAnchorCount() const;
    bool georefFitReady() const;
    bool sfHasGpsAnchors() const;
    // The map-north arrow of the top bar; none until a fit of two anchors or more.
    std::optional<double> mapNorthArrowDeg() const;

    // ---- GPS track on the map (gps_track_sync.cpp) ---------------------------------------------
    void seedAnalysisFromGpsCourse();
    std::optional<double> computeGpsLengthKm() const;
    bool gpsSfFromGpsMode() const;
    bool hasGpsTrackData() const;
    bool autoLengthFromGps() const;
    // "Sync px": the course re-projected from its GPS positions through the transform.
    void syncGpsPixelAfterGeoref();
    // The desktop has no live fix: shows the no-fresh-GPS message and answers false.
    void confirmIfGpsWeak(std::string_view label, std::function<void(bool)> done);
    void onCompassTap();
    void onCompassLongPress();
    // The constant GPS trust of the desktop.
    static GpsTrustSample desktopGpsTrust();

    // ---- Later modules' operations that hosting calls; each does nothing until its module
    // lands (field_later_modules.cpp) -------------------------------------------------------------
    void syncTrainingModesForCube(const std::optional<CubeDef>& cube,
                                  const std::optional<std::string>& previousId);
    void finalizeModeSessionToLog(const CubeDef& cube);
    void stopHomeRunTicker();
    void stopMarkingTicker();
    void syncGpsToPixelTrack();
    void maybeApplyGpsDerivedLength();
    void syncDesktopCompassFromAnchors();
    bool cognitiveDone() const;
    bool supportApproachEligible() const;
    bool homeRunEligible() const;
    std::string showActionLabel() const;
    void onShowAction();
    void togglePlay();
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
    std::unique_ptr<MapPointerRouter> pointerRouter_;
    std::function<void()> blinkListener_;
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
    // A row's tap: runs `command` on this controller while it lives and is not disposed.
    std::function<void()> tapTo(void (FieldController::*command)()) {
        return guarded([this, command] { (this->*command)(); });
    }
    std::function<void()> tapTo(std::function<void(FieldController&)> command) {
        return guarded([this, command = std::move(command)] { command(*this); });
    }
    std::vector<FieldAction> mapStageActions();
    std::vector<FieldAction> courseStageActions();
    std::vector<FieldAction> trackStageActions();
    std::vector<FieldAction> playStageActions();
    // Whether the mark's GPS position may move with it to a new pixel.
    static MapEntity movedMark(const std::optional<MapEntity>& previous, const Pixel& at);
    bool shown() const { return !disposed_ && ports_.isShown(); }
    void changed() {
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
    // Exit is waiting for the autosave before it ends the log; a dispose meanwhile ends it.
    bool logCloseInFlight_ = false;
    // The autosave's own client, over the screen's transport.
    void startAutosave(std::optional<std::string> sessionLogId,
                       std::function<void(LkAutosaveResult)> done);
    // The dispose form of the log close: synchronous, the upload outliving the screen.
    void endScenarioSessionLogOnDispose(bool completed);
    std::string autosaveScenarioId() const;
    std::string utcStampToSeconds() const;
    void saveTrackLocally(bool toServer);
    void bindCp13(const std::string& kind, const Pixel& pixel, const std::string& label,
                  std::optional<std::size_t> index, const MemorialPlace& place);
    void uploadMemorial(const MemorialPlace& place, std::optional<std::string> photo,
                        bool overwrite);
    // The catalogue client of an open browser; its transport drops its calls with the screen.
    std::unique_ptr<HttpTransport> skarboTransport_;
    std::unique_ptr<SkarboClient> skarboClient_;

    // The screen's own server client. Dropping the transport with the screen drops the calls
    // still pending, so no answer reaches a screen that has gone.
    std::unique_ptr<HttpTransport> http_ =
        services_.makeHttpTransport ? services_.makeHttpTransport() : nullptr;
    std::unique_ptr<ApiClient> api_ =
        http_ ? std::make_unique<ApiClient>(*http_, services_.preferences, services_.secrets,
                                            services_.random)
              : nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool disposed_ = false;
    bool saving_ = false;
    bool saveAgain_ = false;
    int sessionSaves_ = 0;
    // The cube browser's entry waits for both the baseline pace and the catalogue.
    bool browserEntryPending_ = false;
    bool paceLoaded_ = false;
};

}  // namespace korvalt
