#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/field/field_frame_values.h"
#include "app/field/field_launch.h"
#include "app/field/field_ports.h"
#include "app/field/field_session.h"
#include "app/field/field_session_apply.h"
#include "app/field/map_overlay_lists.h"
#include "app/field/map_paint_assembly.h"
#include "app/field/map_pointer_router.h"
#include "app/field/pace_segments_memo.h"
#include "app/field/session_save_writer.h"
#include "app/field/show_chart_view.h"
#include "app/field/tool_command_model.h"
#include "app/scenario/clear_area.h"
#include "app/scenario/isom_quiz_session.h"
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
#include "app/view_models/map_painter_inputs.h"
#include "base/errors.h"
#include "base/value_notifier.h"
#include "core/geo/leg_stats.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/kvt/layer_manifest.h"

namespace korvalt {

class SettingsWrites;

struct SessionBoundsCheck;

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
// The operations are grouped by module, and each module's source file is named after it
// (field_startup.cpp, scenario_hosting.cpp, scenario_navigation.cpp, field_frame.cpp,
// field_session_io.cpp, field_georeference.cpp, field_stage_geometry.cpp, play_commands.cpp and
// the rest below).
//
// It hosts the map stage's pointer router: every press the router routes lands on one of the
// commands below (`MapPointerHost`).
class FieldController : public MapPointerHost, private SessionSaveWriter::Host {
  public:
    // How often the session is saved while a map is loaded.
    static constexpr std::chrono::seconds kPersistInterval{15};
    static constexpr std::chrono::milliseconds kBlinkStep{250};

    FieldController(const AppServices& services, FieldPorts& ports, FieldLaunch launch);
    // Disposes when that has not happened yet.
    ~FieldController() override;
    FieldController(const FieldController&) = delete;
    FieldController& operator=(const FieldController&) = delete;

    FieldSession& session() { return s_; }
    const FieldSession& session() const { return s_; }
    const FieldLaunch& launch() const { return launch_; }
    // The screen's own texts in its language.
    UiCopy copy() const { return UiCopy::of(s_.scenario.lang); }
    bool disposed() const { return disposed_; }
    // Sessions written to "session.json" by this controller.
    int sessionSaves() const { return writer_.saves(); }
    // The one writer of the saved set: every save, map load, import and restore goes through it.
    SessionSaveWriter& saveWriter() { return writer_; }
    // A save is under way or waiting, Exit asks what to do about one that failed, or it waits
    // for an export it gave up to end: leaving now would cut it short.
    bool closeHeld() const {
        return !writer_.idle() || leaveUnsavedAsked_.has_value() || !exitsAfterExport_.empty();
    }
    // No one is there to answer any more: the run ends by a signal from the system (a logout, a
    // shutdown), which cannot wait for a click. A failed save of Exit is then not asked about:
    // the screen leaves after the attempt, the saved set on disk stays as the last save left it
    // (a failed write never touches it), and the failure goes to stderr; a question already
    // asked is answered so.
    void endUnattended();
    // The screen lies under its busy cover while covered work runs (or no longer does). Nothing
    // beneath the cover changes by the user's hand meanwhile, so nothing is shown anew for the
    // time that passes: the placement marks stop blinking, and a periodic save waits until the
    // cover goes (the work that changes the session saves it itself). It is dropped when a save
    // was written after it fell due (the covered work's own, as an open's or an import's): that
    // one holds all the user had changed, and writing the session again would hold the window
    // just as the cover goes.
    void setCovered(bool covered);
    // The user leaves: an export whose package is being made is given up (its pack stops at
    // its next step, and no Save dialog comes for it). Exit gives it up itself; the screen
    // calls this at once for the Exit clicked through its cover, which Exit follows later.
    void giveUpExport() {
        if (exportPacking_) {
            exportPacking_->givenUp = true;
        }
    }

    // ---- Start-up (field_startup.cpp) ----------------------------------------------------------
    // The construction step: the baseline pace and the cube browser's opening, then `init`.
    // `platformLanguage` is the locale's language code ("ru" gives Russian).
    void start(std::string_view platformLanguage);
    void initPaceAndBrowser();
    void init();
    std::optional<WorkMode> resolveInitialWorkMode() const;
    bool resetFieldForFreshScenario();
    // The rest of `init` once the saved session is restored or the field is reset.
    void initAfterRestore(bool restored, bool importing);
    // Reads and decodes the saved session aside, then applies it; `done` gets whether a map
    // came back, while the controller lives.
    void restoreLocalSession(std::function<void(bool restored)> done);
    void beginScenarioSessionLog();

    // ---- Saves, lifecycle and end (field_controller.cpp, field_session_saves.cpp) --------------
    void startSessionPersistTimer();
    void stopSessionPersistTimer();
    // Saves when a map is loaded, after every save asked before it (see SessionSaveWriter): a
    // long session is written aside while the window goes on. A failure is told once and the
    // next save tries again.
    void persistLocalSession();
    using SessionListsCopy = FieldSessionListsCopy;
    // Copies the session's lists into `lists` a slice a turn, then runs `then`. Behind the busy
    // cover with `blockInput`; otherwise the input goes on, and the session may change between
    // slices (`listsStillCurrent` tells).
    void copyListsInSteps(std::shared_ptr<SessionListsCopy> lists, bool blockInput,
                          std::function<void()> then);
    void copyListsSlice(std::shared_ptr<SessionListsCopy> lists, bool blockInput,
                        std::function<void()> then);
    // The slices still to copy into `lists`, this one included, which with the write they lead
    // to are the steps the busy cover counts: at least 1.
    int copySlicesLeft(const SessionListsCopy& lists) const;
    // Whether `lists` holds the session's fixes, and when complete its tracks and series, as
    // they are now: nothing changed since its first slice.
    bool listsStillCurrent(const SessionListsCopy& lists) const;
    static constexpr std::size_t kFixesPerStep = 100'000;
    // Sessions with more points than this are taken a slice a turn and written aside: serialising
    // them takes the window longer than a frame.
    static constexpr std::size_t kSaveAsidePoints = 20'000;
    // Saves the current track and, with a map loaded, the session with it as one saved set.
    void persistTrackWithSession();
    void onLifecycle(FieldLifecycle state);
    // Cancels every timer, finishes the saves under way and waiting, saves once more unless
    // Exit's save holds the session, and ends the log (once per controller).
    void dispose();
    // The Exit command: saves, after every save asked before it; then ends the log, stores the
    // progress and leaves the screen when `leave` and still shown. A failed save is told in the
    // screen's language and asks whether to leave without it: the screen never leaves silently
    // with the work unsaved. `settled` hears once whether the screen goes on leaving (saved, or
    // left unsaved on the user's word) or stays; `done` runs once at the end, unless the screen
    // goes first or stays. Asked again while one runs (the window's close during Exit's save),
    // it joins that one: no second save, one answer for both, and the screen stays when either
    // asked it to (the window that closes takes it with it).
    void onExitField(bool leave = true, std::function<void()> done = {},
                     std::function<void(bool leaving)> settled = {});
    void toast(const std::string& message) override;
    // A failed import or map load: stays readable under the messages of the steps after it.
    void toastFailure(const std::string& message);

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
    // Everything the top bar shows and runs: its cells' taps, the dial's gestures and the
    // map-north arrow. Not const: the taps are commands on this controller.
    FieldTopBarModel topBarModel();
    FieldBody body() const;
    std::optional<std::string> cubeLabel() const;
    std::string emptyStageHint() const;
    std::optional<std::string> scenarioFooterLine() const;
    std::optional<std::string> scenarioDtLabel() const;
    // The Show banner's title; none while no Show result is on the map.
    std::optional<std::string> showModeBannerTitle() const;
    // Anchors of the active georeference set; none without a transform or without a set.
    std::optional<int> compassInfoAnchorCount() const;
    // In the play stage, while the track line is shown or a replay runs, and only for a replay
    // that lasts: the bar under the map with the head as it stands (the slider clamps it to the
    // replay); none otherwise.
    std::optional<PlaybackBar> playbackBar() const;

    // ---- Tool commands (field_tool_commands.cpp) -----------------------------------------------
    // The row the top bar shows, rebuilt at each build.
    std::vector<FieldAction> cubeActions();
    bool actionMatchesCubeKey(const FieldAction& action, std::string_view key) const;
    // The cube was started alone from the cube browser, works on a map and has none yet.
    bool browserCubeWaitsForMap() const;
    // The scenario's cube offers Show and Play among its own commands: it is the route's last
    // open cube and has no Next of its own to show.
    bool cubeOffersResults(const CubeDef& cube, const ScenarioContext& context) const;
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
    // The stage is painting a frame: the user is shown the session as it stands now.
    void onMapStageFramePainted();

    // ---- Course, georeference, Show: what hosting reads (field_georeference.cpp) ---------------
    bool courseReady() const;
    int georefPlacedAnchorCount() const override;
    std::vector<GeoreferenceAnchorRef> georefAnchorCatalog() const;
    void rebuildTransformFromAnchors(bool logEvent = true,
                                     const std::optional<std::string>& newlyAddedKey = {});
    bool allowShowMap() const;
    bool hasShowOption() const;
    bool canEnter(FieldStage stage) const;
    FieldStage clampRestoredStage(std::optional<FieldStage> stage,
                                  std::optional<WorkMode> mode) const;

    // ---- Session in and out (field_session_io.cpp; a file's import and the activity's in
    // field_imports.cpp, the bounds of one session in session_bounds.cpp) -----------------------
    // `lists`, when given and still the session's, holds copies of its long lists made
    // beforehand: moved in rather than copying them here.
    KvtSnapshot captureKvtSnapshot(SessionListsCopy* lists = nullptr) const;
    // Saves the session with its track, as one saved set with what `how.saved` holds already
    // (the package's map of an import). The save's writing runs aside; `then` runs once the set
    // has switched (or failed to), while the controller lives.
    void applySessionFromSnapshot(const KvtSnapshot& snapshot, DecodedImage image,
                                  const std::filesystem::path& file, FieldSessionApply how = {},
                                  std::function<void()> then = {});
    // Makes the image file the session's map and switches it in with the session at once;
    // throws what reading, decoding or the switch throws, and the session is then as it was.
    // Only while the writer is idle or from within its turn: `loadMapFile` waits for the turn.
    void setBackgroundFile(const std::filesystem::path& file);
    // The same within the writer's running `turn`, except for a long session: once the map is
    // decoded and staged, it is shown, and the session under it is taken a slice a turn behind
    // the busy cover and written aside with the map as one set (a failed write is told as a
    // save's, and the set is written again with the next save). `written` runs once the set is
    // written or has failed, while the controller lives; a short session's before this returns.
    void setBackgroundFile(const std::filesystem::path& file, const SaveTurn& turn,
                           std::function<void()> written);
    // The map of both: a long session's set is written aside only within a turn of the
    // writer's line that `written` ends.
    void placeMapFile(const std::filesystem::path& file, const SaveTurn& turn,
                      std::function<void()> written, bool asideWhenLong);
    // A decoded map in place of the session's, on the Map stage with no course.
    void showNewMap(DecodedImage image);
    // `setBackgroundFile` at the writer's turn; `done` gets what failed, if anything, while the
    // controller lives.
    void loadMapFile(const std::filesystem::path& file,
                     std::function<void(std::exception_ptr failure)> done);
    // `then` runs once the import has ended, whatever its outcome, while the controller lives.
    void importFromBytes(std::string bytes, const std::string& fileName,
                         std::function<void()> then = {});
    // Decodes the map (writing it as the session's) and applies the package, at once where
    // nothing waits aside (the controller tests' ports). Throws ImportRefusedError for a package
    // refused over the loaded map by then.
    void applyKvtImport(const KvtUnpackResult& result);
    // Unpacks the package, decodes its map and writes its files aside, then applies it; `done`
    // gets what failed, if anything, while the controller lives. Asked and still waiting for its
    // turn when the screen goes, it is carried out then, on the window's thread.
    void importKvtAside(std::string bytes, std::function<void(std::exception_ptr failure)> done);
    // The package unpacked, staged and applied here, in `turn`: an import whose turn never came
    // before the screen went.
    void importKvtHere(const std::string& bytes, const SaveTurn& turn);
    // Tells why an import of `fileName` failed, as an activity file's or a package's.
    void tellImportFailure(const std::exception_ptr& failure, bool activity,
                           const std::string& fileName);
    // `then` runs once the package's files are saved, while the controller lives, with none; or
    // with an ImportRefusedError, its refusal told, once a package without its map was refused
    // over the loaded map (undone, nothing written). Not when this throws.
    void applyKvtImport(std::shared_ptr<const KvtUnpackResult> result, PreparedKvtImport prepared,
                        std::function<void(std::exception_ptr refused)> then = {});
    // A session without its map (a package without one, a saved session whose map is gone): the
    // map that is loaded stays, with none of the session's pixels, in the GPS-fact track stage.
    // Into a screen without a map it comes whole, at once: compass log, landmarks and their
    // finds, Show state and timing too. The fixes are moved from `how.rawGps` when given. Writes
    // nothing: the caller saves the track with its session, in `how.turn`. `done` hears whether
    // it was applied: not when, over a loaded map, the session would pass the bounds of one
    // session (measured aside when long; undone and told: applyWithinSessionBounds).
    void applySessionWithoutMap(std::shared_ptr<const KvtSnapshot> snapshot, FieldSessionApply how,
                                std::function<void(bool applied)> done);
    // Over a loaded map, once a session without its map has taken the course's pixels off it:
    // the controls' parameters and the georeference settled as a reopen would settle them.
    void settleGeoreferenceWithoutCourse();
    // The activity's fixes and chosen channels become the session's track and series, held to
    // the bounds of one session, then saved with it; a long activity's are made and measured
    // aside. `then` runs once the import is applied or refused, while the controller lives.
    void applyGpxFitImport(std::shared_ptr<const ImportedActivity> activity,
                           MetricChannelSet channels, std::function<void()> then = {});
    // Runs `apply`, which changes the session's course and tracks, then holds the session it
    // leaves to the bounds of one session's text (session_bounds.cpp): past them it is undone
    // whole and told, with the advice that fits `what` came in. A long session is measured aside,
    // behind the busy cover naming `work`, on a copy taken a slice a turn (the fixes read where
    // they are, which the cover keeps unchanged), so that no turn of the window waits on the
    // measure; `turn`, the step's place in the writer's line, keeps every save off the session
    // meanwhile. `decided` hears whether the import stayed, on the window's thread while the
    // controller lives (at once for a short session), or as the screen goes.
    void applyWithinSessionBounds(const SaveTurn& turn, UiCopy::OverSessionImport what,
                                  BusyWork work, const std::function<void()>& apply,
                                  std::function<void(bool kept)> decided);
    // Throws StateError without a map and with at most one raw fix.
    std::string packKvtBytes() const;
    // Ends the log once per screen, after the personal-account autosave of the session
    // (field_session_log.cpp). While the controller lives the autosave is awaited and its
    // outcome shown; on dispose the log is ended at once and the upload handed to the run's
    // background work.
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
    // A control added at `at`, after the others and before the finish.
    void addAnalysisControlAt(const Pixel& at);
    // The course's record of a control placed on the map, and of one taken back.
    void addCourseRecord(const AnalysisControl& placed);
    void dropCourseRecordAt(const Pixel& at);
    // A course held by GPS (held_course.cpp): marks of the course known by their GPS positions
    // alone (brought without their map), which no map shows until Sync px places them on a
    // georeferenced one. A click gives the start or the finish its pixel; a control is placed
    // only once the user has chosen to drop the held ones, never joined to them unseen.
    struct HeldCourse {
        int controls = 0;
        bool start = false;
        bool finish = false;
        bool any() const { return controls > 0 || start || finish; }
    };
    HeldCourse heldCourse() const;
    // Tells what of the course waits for the georeference of the loaded map, if anything.
    void tellHeldCourse();
    // The question before a control placed at `at` while controls are held.
    void askToDropHeldControls(const Pixel& at);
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

    // ---- Export and personal-account upload (field_export.cpp) --------------------------------
    // Export: packs the session aside behind the busy cover, then asks where to save it and
    // writes it there.
    void onExportKvt(bool fromScenario = false);
    // Uploads or queues the session's package when the autosave is on; `done` gets the result
    // while the controller lives. The upload itself outlives the screen; with `markLogWhenGone`,
    // a result that arrives after the screen has gone still marks the archived log.
    void maybeAutosaveToLk(std::optional<std::string> sessionLogId,
                           std::function<void(LkAutosaveResult)> done,
                           bool markLogWhenGone = false);
    // The server sheet's Upload: the package is made aside as for an export.
    void uploadKvtToLk();
    // Opens the server sheet.
    void onServer();
    // The question asked before a download replaces the open session, naming it.
    ReplaceSessionQuestion replaceOpenSessionQuestion() const;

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

    // ---- Cognitive test hosting (cognitive_hosting.cpp, cognitive_answers.cpp,
    // isom_catalog.cpp) --------------------------------------------------------------------------
    // The marker of the cube the refresh has just chosen: a new one (and no test) when a
    // cognitive cube becomes current, none when another cube does. Called last in every refresh.
    void syncCognitiveStubForCube(const std::optional<CubeDef>& cube);
    // Drops the marker and every test, and voids the pending memorise hides.
    void clearCognitiveSessions();
    // The toolbar's Start and Stop of a cognitive cube by its id; other ids do nothing.
    void cognitiveStart(std::string_view cubeId);
    void cognitiveStop(std::string_view cubeId);
    void cq01Start();
    void cq02Start();
    void cq03Start();
    void cq04Start();
    void cq05Start();
    void cq06Start();
    void cq07Start();
    void cq08Start();
    void cq09Start();
    void cq10Start();
    void cq01Stop();
    void cq02Stop();
    void cq03Stop();
    void cq04Stop();
    void cq05Stop();
    void cq06Stop();
    void cq07Stop();
    void cq08Stop();
    void cq09Stop();
    void cq10Stop();
    // What the stage views call back with each answer.
    void cq01PickName(const std::string& name);
    void cq01DontKnow();
    void cq01PreferMode(IsomQuizMode mode);
    void cq01SelectMatch(const std::string& code);
    void cq01PairMatch(const std::string& code, const std::string& name);
    void cq01SubmitMatch();
    void cq02Tap(int index);
    void cq02Check();
    void cq03Tap(int index);
    void cq03Rotate();
    void cq03Check();
    void cq04Tap(int index);
    void cq04Check();
    void cq05Tap(int index);
    void cq05Check();
    void cq06Tap(int index);
    void cq07Tap(int index, double x, double y);
    void cq07Seal();
    void cq07StartRun();
    void cq07Undo();
    void cq08Tap(const std::string& code);
    void cq09SelectTray(const std::string& code);
    void cq09Tap(int index);
    void cq09Check();
    void cq10Tap(int index);
    // The end of each memorise phase, on a one-shot timer that only the newest schedule may use.
    void cq02ScheduleHide();
    void cq04ScheduleHide();
    void cq09ScheduleHide();
    // Stores the score of a finished CQ01 quiz, once per quiz.
    void recordCq01MasteryIfNeeded();
    void skipCq01Mastery();
    bool cq01MasteryOk() const;
    // Loads the server's ISOM catalogue unless it is loaded. `then` runs once the load under way
    // (this one or an earlier caller's) has ended, whatever its outcome, while the controller
    // lives; at once when the catalogue is already there.
    void ensureIsomCatalog(std::function<void()> then = {});
    bool isRussian() const { return s_.scenario.lang == HelpLang::ru; }

    // ---- Training-mode hosting (training_mode_hosting.cpp) -------------------------------------
    using ModeSync = void (FieldController::*)(const std::optional<CubeDef>& cube,
                                               const std::optional<std::string>& previousId);
    struct ModeSyncMember {
        std::string_view cubes;
        ModeSync sync;
    };
    // The members the refresh runs, in this order, before the cognitive marker.
    static std::span<const ModeSyncMember> modeSyncOrder();
    // Each takes the cube the refresh chose and the id current before it: drops its mode's
    // object on leaving, creates it on entering (after the mode's sheet, where it has one).
    void syncMemoryRecallForCube(const std::optional<CubeDef>& cube,
                                 const std::optional<std::string>& previousId);
    void syncSupportFeaturesForCube(const std::optional<CubeDef>& cube,
                                    const std::optional<std::string>& previousId);
    void syncMapNorthAlignForCube(const std::optional<CubeDef>& cube,
                                  const std::optional<std::string>& previousId);
    void syncHomeRunForCube(const std::optional<CubeDef>& cube,
                            const std::optional<std::string>& previousId);
    void syncMarkingForCube(const std::optional<CubeDef>& cube,
                            const std::optional<std::string>& previousId);
    void syncCorridorForCube(const std::optional<CubeDef>& cube,
                             const std::optional<std::string>& previousId);
    void syncMapWindowsForCube(const std::optional<CubeDef>& cube,
                               const std::optional<std::string>& previousId);
    void syncScreenMapForCube(const std::optional<CubeDef>& cube,
                              const std::optional<std::string>& previousId);
    int plannedLandmarkCount() const;
    // The map-plan track's points; none without a track of at least 2 points.
    std::optional<std::vector<Pixel>> mapPlanTrackPixels() const;
    void startHomeRunTicker();
    void startMarkingTicker();
    void onHomeRunTargetHit(const HomeRunTarget& target) override;
    void placeMarkingAtTip() override;
    void onHomeRunHideMap();
    void onHomeRunShowMap();
    void onHomeRunPeekRun();
    void cf43ShowParams();
    void cf43Start();
    void finalizeMemoryRecallToLog();
    void finalizeSupportFeaturesToLog();
    void finalizeMapNorthAlignToLog();
    void finalizeHomeRunToLog();
    void finalizeMarkingToLog();
    void finalizeCorridorToLog();
    void finalizeMapWindowsToLog();

    // ---- Map-drawing modes CP09, CP10, CP11 (map_drawing_modes.cpp) ----------------------------
    void onMemoryRecallStart();
    void onMemoryRecallControl();
    void onMemoryRecallFinish();
    void onMemoryRecallLandmark();
    void onMemoryPeek();
    void onMemoryContinue();
    std::string cp09DisplayTitle() const;
    std::string cp10DisplayTitle() const;
    void onCp10PlaceAtTip() override;
    void onCp10Type();
    void onCp10Category();
    void onCp10NextPoint();
    void onCp11Pivot();
    void onCp11Angle();
    void onCp11Rotate();
    // Turns every map-space position about `pivot`; a positive angle turns clockwise on screen.
    void applyMapRotationAround(const Pixel& pivot, double degrees);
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
    void invalidateMapOverlays() { ++s_.revision; }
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
    void selectTrackTargetAt(const Pixel& pixel, bool reportMiss) override;
    void closeLegToTarget(int legIndex, bool clearSelection = true);
    std::optional<Duration> cumulativeForControl(int index) const;
    Duration prevCumulativeForControl(int index) const;
    void ensureEditBaseTrack(WorkMode mode);

    // ---- Settings, help and the export cell (field_settings.cpp, field_help.cpp) ---------------
    void showSettings();
    void showMapSettings();
    void showStretchAndHelpSettings();
    // After a settings sheet's Apply took its settings and stored them: the session saved, the
    // transform rebuilt, a store's refusal told, the screen refreshed.
    void settingsApplied(const SettingsWrites& stored);
    void showTrackColorSettings();
    void askPlaybackDuration();
    // The screen speaks `lang` from now on, its scenario texts too, as a screen started in it.
    void setLanguage(HelpLang lang);
    void showHelp();
    void showCubeHelp(const CubeDef& cube);
    // What Help shows now: the current cube's help, else the stage's.
    HelpSheet helpSheet() const;
    HelpSheet stageHelpSheet() const;
    HelpSheet cubeHelpSheet(const CubeDef& cube) const;
    void onExportLog();
    // ---- Show (show_commands.cpp, show_chart_view.cpp) -----------------------------------------
    // A Show choice: what it shows and its short label on the Show command.
    struct ShowChoice {
        GpsShowSelection selection;
        std::string shortLabel;
    };
    bool allowShowCompass() const;
    bool allowShowMetric() const;
    bool allowShowGeorefTransform() const;
    bool allowShowGeorefKp() const;
    bool allowShowLandmarkFind() const;
    // None is always allowed.
    bool gpsShowSelectionAllowed(const std::optional<GpsShowSelection>& selection) const;
    bool scenarioRouteComplete() const;
    std::vector<ShowChoice> availableShowChoices() const;
    std::string shortLabelForShowSelection(const GpsShowSelection& selection) const;
    std::string showActionLabel() const;
    void onShowAction();
    void pickGpsShowChart();
    void showGpsChart(const GpsShowSelection& selection);
    void showMapTracks();
    void enterPlayStageForResults();
    // Writes the Show page in the background; its failures are swallowed.
    void persistShowHtml();
    // The zero of every chart time.
    std::optional<Instant> showChartT0() const;
    // Start, controls and finish as the charts measure them.
    std::vector<Pixel> showCoursePixels() const;
    std::vector<ShowKpMarker> showKpMarkersForChart() const;
    // The charts' upper time; never below 1.
    double showChartTMaxSec(const std::vector<ShowKpMarker>& markers,
                            const std::vector<ShowChartSample>& samples,
                            const std::vector<double>& extraTimesSec = {}) const;
    std::string gpsShowNeedMessage(const GpsShowSelection& selection) const;
    // What the play stage shows in place of the map; none while the map is shown. Kept until the
    // session changes (show_state_memo.cpp); the reference holds until the next call.
    const std::optional<ShowChartView>& showChartView() const;

    // ---- Show state kept per session revision (show_state_memo.cpp) ----------------------------
    // Every build of the play stage asks for the Show row, its label and the chart body, and a
    // long run makes each of those walk every fix, channel and georeference event. They are
    // worked out once per session revision (bumped by `changed`), and again when one of the few
    // settings they read or the length of a list they walk differs.
    struct ShowAvailability {
        bool routeComplete = false;
        bool map = false;
        bool distance = false;
        bool compass = false;
        bool georefTransform = false;
        bool georefKp = false;
        bool landmarkFind = false;
        std::vector<MetricChannelId> metricChannels;
    };
    const ShowAvailability& showAvailability() const;
    // Marks the session changed for code that wrote to it directly, without a window rebuild.
    void noteSessionChanged() { ++s_.revision; }
    // How many times the availability and the chart view were worked out, for tests and benches.
    int showStateBuilds() const { return showStateBuilds_; }

    // ---- Play, Start from and legs (play_commands.cpp) -----------------------------------------
    static constexpr std::chrono::milliseconds kPlayTick{100};
    void togglePlay();
    // The caller rebuilds the view.
    void cancelPlay(bool resetHead = true);
    double playMaxTSec() const;
    std::optional<double> playScale() const;
    double playOriginTSec() const;
    std::vector<double> punchTimesForFit(int count) const;
    std::vector<double> mineCumulativeSplits() const;
    void savePlayHtmlExport(double maxT);
    void pickPlayOrigin();
    // A tap in the play stage, in image pixels; true when it picked a leg.
    bool trySelectLegAt(const Pixel& p) override;
    static double distToSegment(const Pixel& p, const Pixel& a, const Pixel& b);
    std::vector<LegStat> currentLegStats() const;
    void openLegSheet(int leg);

    // ---- Compare, GPS fit on tracks and Share (play_compare_share.cpp) ------------------------
    static constexpr std::array<std::uint32_t, 6> kComparePalette{
        0xFFD81B60, 0xFF2E7D32, 0xFF6A1B9A, 0xFF00838F, 0xFFF9A825, 0xFF4E342E};
    void onCompareAction();
    std::vector<PixelTrackPoint> applyFitToTrack(std::vector<PixelTrackPoint> points) const;
    void onShare();

    // ---- Operations that hosting calls, from the modules above -------------------------------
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
    void onFinishHuntSearch();
    // Tests see the name of every command a row's tap runs, as it runs: a cell wired to the
    // wrong command, or a tap that runs after the controller was disposed, shows there.
    void setTapSpy(std::function<void(std::string_view)> spy) { tapSpy_ = std::move(spy); }

  private:
    void reportTap(std::string_view command) {
        if (tapSpy_) {
            tapSpy_(command);
        }
    }
    std::function<void(std::string_view)> tapSpy_;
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
    // A row's tap: runs `command`, reported to the tap spy as `name`, on this controller while
    // it lives and is not disposed.
    std::function<void()> tapTo(std::string_view name, void (FieldController::*command)()) {
        return guarded([this, name, command] {
            reportTap(name);
            (this->*command)();
        });
    }
    std::function<void()> tapTo(std::string_view name,
                                std::function<void(FieldController&)> command) {
        return guarded([this, name, command = std::move(command)] {
            reportTap(name);
            command(*this);
        });
    }
    std::vector<FieldAction> mapStageActions();
    // File and skarbo: the ways to a map image.
    std::vector<FieldAction> mapLoadActions();
    std::vector<FieldAction> courseStageActions();
    // Start, Finish, Control, Params and Landmark: the course stage's row of a cube without a
    // row of its own.
    std::vector<FieldAction> courseMarkActions();
    std::vector<FieldAction> trackStageActions();
    // Gps, Brownian, Tap, Path and Undo: the map-plan track stage's leg tools.
    std::vector<FieldAction> legPathActions();
    std::vector<FieldAction> playStageActions();
    // Whether the mark's GPS position may move with it to a new pixel.
    static MapEntity movedMark(const std::optional<MapEntity>& previous, const Pixel& at);
    bool shown() const override { return !disposed_ && ports_.isShown(); }
    void changed() override {
        writer_.noteChanged();
        invalidateMapOverlays();
        if (!disposed_) {
            ports_.changed();
        }
    }
    // Cognitive hosting's own steps.
    void cognitiveToast(std::string_view english, std::string_view russian);
    void markCognitiveStarted(std::string_view cubeId);
    void stopCognitiveMarker();
    void finishCognitiveStop();
    void scheduleCognitiveHide(Duration delay, std::function<bool()> stillShown,
                               std::function<void()> hide);
    std::optional<IsomQuizPack> loadCognitivePack(std::string_view failurePrefix);
    std::unique_ptr<RandomGenerator> cognitiveRandom();
    void isomCatalogEnded(std::optional<std::string> error);
    // The catalogue's client and the transport it owns: answers still pending when the screen
    // goes are dropped with it.
    std::unique_ptr<HttpTransport> isomHttp_;
    std::unique_ptr<ApiClient> isomClient_;
    std::vector<std::function<void()>> isomCatalogWaiters_;

    void setSelectedCube(const std::optional<CubeDef>& cube);
    void applyCubeAsCurrent(const CubeDef& cube);
    void maybeOpenBrowserEntryCube();
    void startBlink();
    void blinkTick();
    // The periodic save's tick: it waits for the cover to go.
    void persistTick();
    std::optional<std::string> scenarioText(std::string_view key) const;
    // An import held to the bounds of one session (session_bounds.cpp): measured here, and
    // kept or undone.
    void measureBoundsHere(SessionBoundsCheck& check);
    void settleBounds(const std::shared_ptr<SessionBoundsCheck>& check);

    AppServices services_;
    FieldPorts& ports_;
    // The file picked at the hub, taken out of the launch so that the import can let it go.
    std::optional<std::string> importBytes_;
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
    // The dispose form of the log close: synchronous, the upload outliving the screen.
    void endScenarioSessionLogOnDispose(bool completed);
    // Dispose while Exit's close waits for its upload: the log ends now, and the upload, which
    // goes on without the screen, marks it when the server answers.
    void endScenarioSessionLogLeavingUpload(bool completed);
    // Marks the archived log with what an autosave of its close gave: its package id, or that the
    // package waits in the queue. Nothing for other outcomes.
    static void markArchivedLog(ScenarioSessionLogStore& store,
                                const std::optional<std::string>& logId,
                                const LkAutosaveResult& result);
    std::string autosaveScenarioId() const;
    std::string utcStampToSeconds() const;
    void saveTrackLocally(bool toServer);
    // The track is in the local catalogue on disk: told, and sent to the server.
    void trackSavedLocally(const MemorialTrack& stored, bool toServer);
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
    // What the writer asks of its owner (SessionSaveWriter::Host).
    bool sessionHasMap() const override { return mapLoaded(); }
    bool sessionSavedWithoutMap() const override { return broughtWithoutMap_ && !mapLoaded(); }
    // The session holds what the user brought in (an import applied, a saved session restored):
    // saved without a map until one is loaded. A fresh scenario holds nothing of the kind and
    // saves no session without a map, so the hub never asks about one that is not there.
    bool broughtWithoutMap_ = false;
    // Set while an activity's import hands its set to the writer: the take for it reads the
    // session's fixes where they are (the cover keeps them as they are until the set is
    // written), rather than a long track being copied for the save.
    bool takeFixesInPlace_ = false;
    bool sessionIsLong() const override;
    void takeSession(bool covered, std::optional<std::vector<TrackPoint>> fixesTaken,
                     std::function<void(SessionSaveWriter::Taken)> taken) override;
    KvtSnapshot takeSessionNow() override { return captureKvtSnapshot(); }
    const std::vector<TrackPoint>& sessionFixes() const override { return s_.tracks.rawGps; }
    void runSaveAside(std::function<void()> work, std::function<void()> done,
                      bool covered) override;
    void saveFailed(const SaveOutcome& outcome) override;
    void postToWindow(std::function<void()> f) override { ports_.post(guarded(std::move(f))); }
    // The session as a package, made behind the busy cover ("Exporting…"): its long lists are
    // copied a slice a covered turn, as a save copies them, and the map is read and the package
    // made on a thread of its own, so the window goes on painting and the session is not read
    // while it may change. `done` runs on the window's thread while the controller lives.
    struct PackedSession {
        std::string bytes;
        // Why no package was made; none when one was.
        std::optional<std::string> error;
        // The same when a part was too large for a package, to be told in the screen's language.
        std::optional<SizeBoundError> tooLarge;
        // Of the session as taken: the layers it holds and the scenario it names.
        LayerManifest layers;
        std::optional<std::string> scenarioId;
        // The package is no longer wanted (the user leaves): its making stops at its next step.
        std::atomic<bool> givenUp{false};
        // Its maker has been told how it ended (on the window's thread).
        bool answered = false;
    };
    // The package is made in its own steps of the busy cover's bar: the text, its scan and the
    // compression, a share of the work each.
    static constexpr int kPackSteps = 20;
    // Returns what the package is being made into: `givenUp` stops it at its next step.
    std::shared_ptr<PackedSession> packSessionAside(
        std::function<void(std::shared_ptr<PackedSession>)> done);
    // The export's package while it is made; none otherwise.
    std::shared_ptr<PackedSession> exportPacking_;
    // Exits asked while an export's package was made: they go on once it has ended.
    std::vector<std::function<void()>> exitsAfterExport_;
    bool covered_ = false;
    // A periodic save fell due under the cover.
    bool persistDue_ = false;
    // The saves written when it first fell due.
    int savesWhenPersistDue_ = 0;
    // The export's Save dialog for the package made, then its write where the user said.
    void saveExportedPackage(std::shared_ptr<std::string> bytes, bool fromScenario);
    // The package written where the user said is on disk: the messages, the scenario's action,
    // the offer to send it and the autosave.
    void exportWritten(const std::filesystem::path& file, bool fromScenario);
    // A file whose writing the user is told of (an export, a memorial file, a Show or Play page):
    // `commit` makes the write here, handing it what hears the outcome; `heard` gets the outcome
    // on the window's thread while the controller lives, once the disk has the file or has
    // refused it (a failure thrown at once too). With `cover`, the busy cover lies over the
    // screen, naming it, until the flush line has got past the write. A refusal heard once the
    // screen has gone is told on the screen shown then.
    void writeToldFile(std::optional<BusyWork> cover,
                       const std::function<void(const WriteDone&)>& commit,
                       std::function<void(const SaveOutcome&)> heard);
    // The autosave's package handed to the run's background work, which uploads or queues it.
    void uploadAutosave(std::string bytes, std::optional<std::string> sessionLogId,
                        bool markLogWhenGone, std::function<void(LkAutosaveResult)> answer);
    // How the autosave hears its package queued on disk: as a told file's write, from the flush
    // line, while the screen lives, so that "queued" is said once the disk has it; what the
    // screen's end hears still on the line is answered once the screen has gone (after the log
    // it marks has ended). Queued after the screen went, as nobody hears it
    // (LkAutosaveService::commitUnheard). Every outcome reaches the service: its background work
    // ends on it.
    QueueHearing autosaveQueueHearing();
    // An autosave whose package the disk refused to queue: told as a failure with its cause.
    // False for any other outcome.
    bool tellAutosaveNotQueued(const LkAutosaveResult& result);
    // The autosave's package is being made: the upload has not started yet.
    bool autosavePacking_ = false;
    // Exit's save failed: asks whether to leave without it.
    void askLeaveUnsaved(const std::string& error, std::function<void(bool leave)> answer);
    // The question's answer, once: from its sheet, or from endUnattended.
    void answerLeaveUnsaved(bool leave);
    struct LeaveUnsavedQuestion {
        std::string error;
        std::function<void(bool leave)> answer;
    };
    std::optional<LeaveUnsavedQuestion> leaveUnsavedAsked_;
    bool unattended_ = false;
    // An Exit from its save until it has ended (or the user stayed): what a second ask joins.
    struct ExitUnderWay {
        bool leave = true;
        // Its save is written, or the user chose to leave without it.
        bool settled = false;
        std::vector<std::function<void(bool leaving)>> settledTo;
        std::vector<std::function<void()>> doneTo;
    };
    std::shared_ptr<ExitUnderWay> exitUnderWay_;
    // The writer of the saved set; after the stores it writes through.
    SessionSaveWriter writer_{*this, localSessionStore_};
    // The cube browser's entry waits for both the baseline pace and the catalogue.
    bool browserEntryPending_ = false;
    bool paceLoaded_ = false;

    // Training-mode hosting.
    void writeModeLog(std::string_view action, std::string_view cubeId, const Json& detail);
    // The north arrow as the georeference gives it, before CP11 takes it over.
    std::optional<double> northArrowBeforeAlign() const;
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
    mutable std::optional<std::pair<MapOverlayKey, MapOverlayLists>> overlayCache_;
    mutable int overlayBuilds_ = 0;

    // The Show state and what it was worked out from.
    struct ShowStateKey {
        std::uint64_t revision = 0;
        std::optional<WorkMode> workMode;
        std::optional<std::string> cubeId;
        FieldStage stage = FieldStage::mode;
        HelpLang lang = HelpLang::en;
        std::optional<GpsShowSelection> gpsShow;
        bool mapLoaded = false;
        Duration playDuration{};
        double compassThresholdDeg = 0.0;
        // The lengths of the lists it reads: a list written directly, without `changed`, still
        // gives a fresh state.
        std::array<std::size_t, 16> sizes{};
        bool operator==(const ShowStateKey&) const = default;
    };
    ShowStateKey showStateKey() const;
    std::optional<ShowChartView> buildShowChartView() const;
    // The anchors/transform charts, on the run's time or, for changes after the run, in order.
    ShowChartView georefTransformChartView(Instant zero, double tPlaySec) const;
    mutable std::optional<std::pair<ShowStateKey, ShowAvailability>> showAvailabilityCache_;
    mutable std::optional<std::pair<ShowStateKey, std::optional<ShowChartView>>> showViewCache_;
    mutable int showStateBuilds_ = 0;

    // ---- Speed segments kept from frame to frame (track_segments.cpp) -------------------------
    mutable PaceSegmentsMemo paceSegments_;
};

}  // namespace korvalt
