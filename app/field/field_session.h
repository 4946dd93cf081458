#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/field/compare_track.h"
#include "app/scenario/cube_browser.h"
#include "app/scenario/cube_def.h"
#include "app/scenario/isom_quiz_session.h"
#include "app/scenario/memorial_track_projection.h"
#include "app/scenario/scenario_analytics_catalog.h"
#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_def.h"
#include "app/scenario/scenario_engine.h"
#include "app/scenario/scenario_registry.h"
#include "app/scenario/session_pace_controller.h"
#include "app/services/account/isom_catalog_info.h"
#include "app/services/rg_viz_prefs.h"
#include "app/services/track_color_prefs.h"
#include "base/seams/image_decoder.h"
#include "base/seams/timers.h"
#include "base/time.h"
#include "core/geo/georeference_active_set.h"
#include "core/geo/gps_fit_overlay.h"
#include "core/geo/gps_show_selection.h"
#include "core/geo/layout_sizes.h"
#include "core/geo/map_pan.h"
#include "core/geo/pixel.h"
#include "core/geo/similarity.h"
#include "core/import/metric_series_bundle.h"
#include "core/models/analysis_models.h"
#include "core/models/compare_participant.h"
#include "core/models/compass_deviation.h"
#include "core/models/course_params.h"
#include "core/models/course_state.h"
#include "core/models/field_stage.h"
#include "core/models/georef_change_event.h"
#include "core/models/help_lang.h"
#include "core/models/landmark_anchor.h"
#include "core/models/landmark_find_attempt.h"
#include "core/models/landmark_hunt_order.h"
#include "core/models/memorial_track.h"
#include "core/models/mode_tracks.h"
#include "core/models/scenario_progress.h"
#include "core/models/track_point.h"
#include "core/models/work_mode.h"

namespace korvalt {

class CognitiveStubSession;
class CorridorMemoryLiteSession;
class CorridorSession;
class FragmentMatchLiteSession;
class HomeRunSession;
class IsomFindByDescSession;
class IsomLegendFindSession;
class IsomQuizSession;
class IsomSetReproduceSession;
class MapClickSession;
class MapFragmentSession;
class MapNorthAlignSession;
class MapWindowsSession;
class MarkingSession;
class MemoryRecallSession;
class OddZoomLiteSession;
class SupportFeaturesSession;
class VisualMemorySession;
struct MemorialDraft;

// The whole state of one field screen, by group. The controller and its command modules read
// and change it under these names; the stores, logger and clients live beside it in the
// controller. A session object of a training mode or test is null while its cube is not running.
struct FieldSession {
    FieldSession();
    ~FieldSession();
    FieldSession(const FieldSession&) = delete;
    FieldSession& operator=(const FieldSession&) = delete;

    // The running scenario.
    struct Scenario {
        std::shared_ptr<const ScenarioRegistry> registry;
        std::optional<ScenarioAnalyticsCatalog> analytics;
        std::shared_ptr<const ScenarioCopy> copy;
        std::optional<ScenarioEngine> engine;
        std::optional<ScenarioDef> scenario;
        std::optional<ScenarioProgress> progress;
        std::optional<CubeDef> selectedCube;
        std::optional<EligibleCubeResult> eligible;
        std::optional<CubeBrowserProgress> cubeBrowserProgress;
        FieldStage stage = FieldStage::mode;
        // A session was just applied in the play stage (Continue, an import): the next refresh
        // keeps that stage for the cube it makes current, as it would had that cube been current
        // before.
        bool playStageApplied = false;
        std::optional<WorkMode> workMode;
        HelpLang lang = HelpLang::en;
    } scenario;

    // The map image and the view onto it.
    struct MapView {
        std::optional<DecodedImage> image;
        // The local copy of the map image file.
        std::optional<std::filesystem::path> file;
        int imageWidthPx = 0;
        int imageHeightPx = 0;
        double zoom = 1.0;
        double scaleStartZoom = 1.0;
        PanOffset pan;
        std::optional<Pixel> tip;
        std::optional<ViewSize> stageSize;
    } map;

    struct Course {
        CourseState course;
        AnalysisCourse analysisCourse;
        ModeParamsBag modeParams;
        double distanceKm = kDefaultDistanceKm;
        Duration playDuration = std::chrono::seconds(60);
        double stretchLpPercent = kDefaultStretchLp;
        bool splitParamsSet = false;
        bool paramsEditorOpen = false;
        std::optional<int> legTargetIndex;
        bool scattering = false;
        std::optional<std::string> competitionId;
        std::optional<AnalysisMetrics> metrics;
        std::map<int, std::string> legComments;
    } course;

    struct Tracks {
        ModeTrackBag modeTracks;
        ModeTrackColors modeTrackColors;
        std::vector<TrackPoint> rawGps;
        std::optional<Instant> gpsT0;
        bool gpsTrackFrozen = false;
        std::optional<MetricSeriesBundle> metricSeries;
        double trackTailSeconds = 60;
        std::vector<CompassDeviationEvent> compassDeviationEvents;
        double compassDeviationThresholdDeg = CompassDeviationLog::kDefaultThresholdDeg;
        bool compassUseTrueNorth = true;
        bool compassNavEnabled = true;
        std::optional<double> magneticNorthDeltaDeg;
        std::optional<double> headingDeg;
        // Ring of the compass dial: green while true.
        bool compassBorderAlert = false;
    } tracks;

    struct Georeference {
        std::vector<LandmarkAnchor> landmarks;
        std::vector<LandmarkFindAttempt> landmarkFindAttempts;
        LandmarkHuntOrder huntOrder = LandmarkHuntOrder::sequential;
        int nextLandmarkId = 1;
        std::vector<Instant> sfSwitchTimesUtc;
        std::optional<GeoreferenceActiveSet> activeSet;
        std::optional<SimilarityTransform> transform;
        std::vector<GeorefChangeEvent> events;
        int maxOrder = 5;
        bool useRobustFit = true;
        std::optional<double> maxActiveAnchorAccuracyM;
    } georef;

    struct TrainingModes {
        std::unique_ptr<MemoryRecallSession> memoryRecall;
        double memoryRecallRadiusPx = 2;
        std::unique_ptr<SupportFeaturesSession> supportFeatures;
        bool isomCatalogLoading = false;
        std::unique_ptr<MapNorthAlignSession> mapNorthAlign;
        std::optional<double> savedNorthArrowDeg;
        bool northArrowSaved = false;
        double mapRotationDeg = 0;
        std::optional<Pixel> mapRotationPivot;
        std::unique_ptr<HomeRunSession> homeRun;
        TimerId homeRunTicker = 0;
        // The home run's latest find as the user was shown it: not yet by any frame of the stage,
        // or first by the frame painted at `homeRunFindShownAt` (monotonic). After a stall the
        // window takes the late tick and the input queued meanwhile in one burst, and may paint
        // a frame between them, so a find can come before the press of a steering drag the user
        // made without seeing it.
        bool homeRunFindUnseen = false;
        std::optional<Duration> homeRunFindShownAt;
        std::unique_ptr<MarkingSession> marking;
        TimerId markingTicker = 0;
        SessionPaceController pace;
        std::unique_ptr<CorridorSession> corridor;
        std::unique_ptr<MapWindowsSession> mapWindows;
        double cf43CoverageRadiusM = 1000;
        bool cf43CoverageOn = true;
        // CF43 is current: its notice shows once on entering.
        bool screenMapEntered = false;
        // Cubes whose parameter sheet is open: a refresh meanwhile must not offer a second one.
        std::set<std::string> sheetsOpen;
        // Counts CP10 sessions, so a continuation after a wait knows it still has its own.
        int supportFeaturesGeneration = 0;
    } modes;

    struct Cognitive {
        std::unique_ptr<CognitiveStubSession> stub;
        std::unique_ptr<IsomQuizSession> cq01;
        std::unique_ptr<VisualMemorySession> cq02;
        std::unique_ptr<MapFragmentSession> cq03;
        std::unique_ptr<CorridorMemoryLiteSession> cq04;
        std::unique_ptr<OddZoomLiteSession> cq05;
        std::unique_ptr<FragmentMatchLiteSession> cq06;
        std::unique_ptr<MapClickSession> cq07;
        std::unique_ptr<IsomLegendFindSession> cq08;
        std::unique_ptr<IsomSetReproduceSession> cq09;
        std::unique_ptr<IsomFindByDescSession> cq10;
        std::vector<double> cq01MasteryScores;
        bool cq01MasterySkipped = false;
        int hideGeneration = 0;
        // The mode the next CQ01 quiz runs in.
        IsomQuizMode isomQuizMode = IsomQuizMode::mcq;
        // The current CQ01 quiz's score is stored: a finished quiz counts once, however often
        // it is stopped afterwards.
        bool cq01ScoreRecorded = false;
        // The server's ISOM catalogue, loaded once per screen; empty until a load succeeds.
        std::vector<IsomSymbolInfo> isomSymbols;
        std::vector<IsomCategoryInfo> isomCategories;
    } cognitive;

    struct Memorials {
        std::vector<MemorialTrackWaypoint> trackWaypoints;
        std::optional<MemorialTrack> cp17Track;
        // The selected waypoint of the CP17 track by its place in the track: a track that passes
        // one place twice holds two waypoints with its id.
        std::optional<std::size_t> cp17Waypoint;
        // CP17's bindings, in the order made, at most one per waypoint place; the projection
        // goes through the first two that fix it.
        std::vector<WaypointBind> binds;
        std::optional<std::vector<Pixel>> overlay;
        std::unique_ptr<MemorialDraft> draft;
        double radiusM = 3000.0;
    } memorials;

    struct ShowAndPlay {
        bool showTrackLine = false;
        std::optional<GpsShowSelection> gpsShow;
        double playTSec = 0.0;
        bool playing = false;
        TimerId playTimer = 0;
        int playOriginIndex = -1;
        RgVizPrefs rgVizPrefs;
        std::vector<CompareParticipant> comparePack;
        // Competitors replayed beside the session's tracks; never saved.
        std::vector<CompareTrack> compareTracks;
        double compareHandicapPercent = 100;
        std::optional<int> selectedLegIndex;
        GpsFitOverlay gpsFitOverlay;
        bool gpsFitMode = false;
    } show;

    struct Pointer {
        TimerId longPressTimer = 0;
        bool longPressFired = false;
        bool pointerDragged = false;
        bool placementFollowsMe = false;
        bool placementDetached = false;
        std::optional<Pixel> prevMePixel;
        std::optional<Pixel> lastMePixel;
    } pointer;

    struct Timers {
        TimerId sessionPersist = 0;
        TimerId blink = 0;
        // The blink runs forth and back in 250 ms steps; the painters read the phase.
        bool blinkForward = true;
    } timers;

    // Moves on at every change the controller reports to its window (`changed`), so what is
    // worked out from the session (the Show state, the map overlay lists) is kept until it moves.
    std::uint64_t revision = 0;
};

}  // namespace korvalt
