// Training-mode hosting: keeps each map-plan mode's object in step with the current cube, runs
// the paced modes' tickers, forwards the CP12, marking and CF43 commands and writes each mode's
// result to the session log when its cube is left with Next.

#include <array>
#include <cmath>
#include <string>

#include "app/field/field_controller.h"
#include "app/field/mode_dialog_values.h"
#include "app/scenario/corridor_session.h"
#include "app/scenario/home_run_session.h"
#include "app/scenario/map_north_align_session.h"
#include "app/scenario/marking_session.h"
#include "app/scenario/memory_recall_session.h"
#include "app/scenario/support_features_session.h"
#include "app/services/memorial_store.h"
#include "app/texts/number_text.h"
#include "base/json.h"
#include "core/geo/landmark_hunt.h"
#include "core/geo/map_pan.h"

namespace korvalt {

namespace {

// Shared by the CP12 and marking tickers, which therefore step ten times a second.
constexpr std::chrono::milliseconds kModeTick{100};
// A course shorter than this counts as having no length.
constexpr double kMinCourseLengthPx = 1e-6;

bool isCube(const std::optional<CubeDef>& cube, std::string_view id) {
    return cube && cube->id == id;
}

// A copy that later edits of the screen's landmarks cannot reach; enabled and residual start
// afresh.
LandmarkAnchor referenceCopy(const LandmarkAnchor& l) {
    // Options are copied one by one, so a field added to LandmarkAnchorOptions falls back to its
    // default in the reference until it is copied here.
    LandmarkAnchorOptions options;
    options.accuracyM = l.accuracyM;
    options.trustLevel = l.trustLevel;
    options.planKind = l.planKind;
    options.findStatus = l.findStatus;
    options.sequence = l.sequence;
    return LandmarkAnchor(l.id, l.gps, l.pixel, l.createdAtUtc, l.usage, options);
}

// Builds the short name shown in the found toast: control 3 gives KP3 and landmark 3 gives L#3. A
// landmark without a number shows its id, and an unknown kind is shown as it stands.
std::string homeRunTargetLabel(const HomeRunTarget& t) {
    if (t.kind == "finish") {
        return "F";
    }
    if (t.kind == "control") {
        return "KP" + (t.n ? std::to_string(*t.n) : std::string());
    }
    if (t.kind == "landmark") {
        if (t.n) {
            return "L#" + std::to_string(*t.n);
        }
        return t.id ? std::to_string(*t.id) : std::string();
    }
    return t.kind;
}

}  // namespace

// ---- Eligibility ------------------------------------------------------------------------------

int FieldController::plannedLandmarkCount() const {
    return static_cast<int>(pendingHuntLandmarks(s_.georef.landmarks).size());
}

bool FieldController::homeRunEligible() const {
    if (!s_.map.image || !s_.course.analysisCourse.start) {
        return false;
    }
    // A finish alone is not enough: there must be a control or a pending landmark to run to.
    return !s_.course.analysisCourse.controls.empty() || plannedLandmarkCount() > 0;
}

bool FieldController::supportApproachEligible() const {
    // Its own rule: the two cubes may part ways later, so CP10 does not borrow CP12's.
    if (!s_.map.image || !s_.course.analysisCourse.start) {
        return false;
    }
    return !s_.course.analysisCourse.controls.empty() || plannedLandmarkCount() > 0;
}

std::optional<std::vector<Pixel>> FieldController::mapPlanTrackPixels() const {
    const auto& track = s_.tracks.modeTracks[WorkMode::mapPlan];
    // An engaged result holds at least two points, so callers can measure it or take its front
    // without a further test. It is a copy, which lets the marking session own its track.
    if (!track || track->points.size() < 2) {
        return std::nullopt;
    }
    std::vector<Pixel> out;
    out.reserve(track->points.size());
    for (const PixelTrackPoint& p : track->points) {
        out.push_back({p.x, p.y});
    }
    return out;
}

// ---- The sync family --------------------------------------------------------------------------

std::span<const FieldController::ModeSyncMember> FieldController::modeSyncOrder() {
    // Each sync both drops its mode when the cube is another and builds it when the cube is its
    // own, so one pass covers leaving and entering. Table order decides which comes first: going
    // from CP14 to CP12, the CP12 sheet is asked for before the corridor is dropped. The array
    // size must match the rows, because a spare slot would hold a null member pointer that the
    // loop would call.
    static constexpr std::array<ModeSyncMember, 8> kOrder{{
        {"CP09", &FieldController::syncMemoryRecallForCube},
        {"CP10", &FieldController::syncSupportFeaturesForCube},
        {"CP11", &FieldController::syncMapNorthAlignForCube},
        {"CP12", &FieldController::syncHomeRunForCube},
        {"CP16/CP18", &FieldController::syncMarkingForCube},
        {"CP14", &FieldController::syncCorridorForCube},
        {"CP15", &FieldController::syncMapWindowsForCube},
        {"CF43", &FieldController::syncScreenMapForCube},
    }};
    return kOrder;
}

void FieldController::syncTrainingModesForCube(const std::optional<CubeDef>& cube,
                                               const std::optional<std::string>& previousId) {
    // Members call out through the ports, and the controller may be disposed meanwhile, so the
    // flag is read again before each one and not just once.
    for (const ModeSyncMember& member : modeSyncOrder()) {
        if (disposed_) {
            return;
        }
        (this->*member.sync)(cube, previousId);
    }
    // The cognitive marker comes last: it reads what the modes have settled.
    if (!disposed_) {
        syncCognitiveStubForCube(cube);
    }
}

void FieldController::syncMemoryRecallForCube(const std::optional<CubeDef>& cube,
                                              const std::optional<std::string>&) {
    auto& m = s_.modes;
    if (!isCube(cube, "CP09")) {
        // Reports a change just when there was a session to drop, since this runs for other cubes
        // too and would otherwise cause needless rebuilds.
        if (m.memoryRecall) {
            m.memoryRecall.reset();
            changed();
        }
        return;
    }
    // A repeated sync on the same cube keeps the running session and what the user has done in it.
    if (m.memoryRecall) {
        return;
    }
    const AnalysisCourse& course = s_.course.analysisCourse;
    const std::vector<LandmarkAnchor> planned = pendingHuntLandmarks(s_.georef.landmarks);
    // Either a course with both start and finish or one planned landmark is enough to give the
    // user something to recall.
    if (!((course.start && course.finish()) || !planned.empty())) {
        return;
    }
    std::vector<LandmarkAnchor> reference;
    reference.reserve(planned.size());
    for (const LandmarkAnchor& l : planned) {
        reference.push_back(referenceCopy(l));
    }
    // The session receives its own copies of the course and the landmarks, so editing the map
    // during recall does not move the answers it is compared with.
    m.memoryRecall = std::make_unique<MemoryRecallSession>(
        services_.clock, copyAnalysisCourse(course), std::move(reference), m.memoryRecallRadiusPx);
    // Timing begins as soon as the session exists. finalizeMemoryRecallToLog later writes the
    // total as continueTimeMs.
    m.memoryRecall->startContinueTiming();
    changed();
    scheduleScenarioRefresh();
}

void FieldController::syncSupportFeaturesForCube(const std::optional<CubeDef>& cube,
                                                 const std::optional<std::string>&) {
    auto& m = s_.modes;
    if (!isCube(cube, "CP10")) {
        if (m.supportFeatures) {
            m.supportFeatures.reset();
            changed();
        }
        return;
    }
    // The eligibility test also guarantees a start, which is dereferenced below when the session
    // is built.
    if (m.supportFeatures || !supportApproachEligible()) {
        return;
    }
    std::vector<SupportFeatureTarget> targets = buildSupportFeatureTargets(
        s_.course.analysisCourse, pendingHuntLandmarks(s_.georef.landmarks));
    // The session refuses an empty list, so ask first.
    if (targets.empty()) {
        return;
    }
    m.supportFeatures = std::make_unique<SupportFeaturesSession>(
        services_.clock, *s_.course.analysisCourse.start, std::move(targets));
    // Grows with each session built and is not reset on leaving, so two sessions can be told apart
    // by number even when one replaces the other.
    ++m.supportFeaturesGeneration;
    changed();
    ensureIsomCatalog();
    scheduleScenarioRefresh();
}

void FieldController::syncMapNorthAlignForCube(const std::optional<CubeDef>& cube,
                                               const std::optional<std::string>&) {
    auto& m = s_.modes;
    if (!isCube(cube, "CP11")) {
        // The saved arrow is tested as well as the session, so leaving clears it even if no
        // session is there.
        if (m.mapNorthAlign || m.northArrowSaved) {
            m.mapNorthAlign.reset();
            m.northArrowSaved = false;
            m.savedNorthArrowDeg.reset();
            changed();
        }
        return;
    }
    // Two points already fix the rotation of a similarity, so a session is built with no placed
    // anchor or with one, never with more.
    if (m.mapNorthAlign || !s_.map.image || georefPlacedAnchorCount() >= 2) {
        return;
    }
    // The arrow is saved before the session exists, and the flag stops a later sync on this cube
    // from overwriting that first value.
    if (!m.northArrowSaved) {
        m.savedNorthArrowDeg = northArrowBeforeAlign();
        m.northArrowSaved = true;
    }
    std::optional<Pixel> anchorPivot;
    // A turn about a point leaves that point where it is, so a single placed anchor becomes the
    // pivot and stays on its map feature. If the catalogue does not hold exactly one entry, the
    // session starts without a pivot.
    if (georefPlacedAnchorCount() == 1) {
        const auto catalog = georefAnchorCatalog();
        if (catalog.size() == 1) {
            anchorPivot = catalog.front().pixel;
        }
    }
    m.mapNorthAlign = std::make_unique<MapNorthAlignSession>(anchorPivot);
    // Without an anchor the existing rotation pivot is left as it was.
    if (anchorPivot) {
        m.mapRotationPivot = anchorPivot;
    }
    changed();
    scheduleScenarioRefresh();
}

void FieldController::syncHomeRunForCube(const std::optional<CubeDef>& cube,
                                         const std::optional<std::string>& previousId) {
    auto& m = s_.modes;
    if (!isCube(cube, "CP12")) {
        // Either sign of CP12 is enough to stop the ticker, so it ends even if the session is
        // already gone. It is stopped before the session is dropped.
        if (previousId == "CP12" || m.homeRun) {
            stopHomeRunTicker();
        }
        if (m.homeRun) {
            m.homeRun.reset();
            changed();
        }
        return;
    }
    // Syncs can repeat while the sheet is open, before any session exists. The entry in sheetsOpen
    // keeps them from opening a second sheet.
    if (m.homeRun || m.sheetsOpen.contains("CP12") || !homeRunEligible()) {
        return;
    }
    // Recorded before the sheet is shown, so an answer that arrives during the call finds the
    // entry and erases it. Inserted afterwards, it would stay and block the sheet for good.
    m.sheetsOpen.insert("CP12");
    ports_.showHomeRunParams(
        s_.scenario.lang == HelpLang::ru,
        guarded([this](std::optional<HomeRunParamsResult> result) {
            auto& m = s_.modes;
            // Erased ahead of the checks, so a cancelled or outdated answer still lets a later
            // sync ask again.
            m.sheetsOpen.erase("CP12");
            // The cube may have been left, or a run begun, while the sheet was open.
            if (!result || !shown() || !isCube(s_.scenario.selectedCube, "CP12") || m.homeRun ||
                !homeRunEligible()) {
                return;
            }
            const AnalysisCourse& course = s_.course.analysisCourse;
            const double lengthPx = homeRunCourseLengthPx(course);
            const std::vector<LandmarkAnchor> planned = pendingHuntLandmarks(s_.georef.landmarks);
            if (lengthPx < kMinCourseLengthPx && course.controls.empty() && planned.empty()) {
                return;
            }
            // The pace is read once, and the same value goes into the scales and the session.
            // Marking differs: its ticker reads the pace at each step.
            const double pace = m.pace.currentMinPerKm();
            // A start with landmarks but no course line has a length of about 0. It is passed on
            // as 1.0 px so that the scales are derived from a positive length.
            const HomeRunDerived scales =
                deriveHomeRun(lengthPx < kMinCourseLengthPx ? 1.0 : lengthPx, result->distanceKm,
                              pace, result->viewRadiusM);
            m.homeRun = std::make_unique<HomeRunSession>(
                services_.clock, scales, homeRunLandmarks(planned), homeRunOrderedControls(course),
                *course.start, result->distanceKm, pace, result->viewRadiusM);
            // Clears what an earlier run left behind, so the new one does not begin with an unseen
            // find.
            m.homeRunFindUnseen = false;
            m.homeRunFindShownAt.reset();
            s_.map.tip = *course.start;
            changed();
            // Started after the session is stored, because each tick looks it up in the state.
            startHomeRunTicker();
            scheduleScenarioRefresh();
        }));
}

void FieldController::syncMarkingForCube(const std::optional<CubeDef>& cube,
                                         const std::optional<std::string>& previousId) {
    auto& m = s_.modes;
    // CP16 and CP18 share one session slot and one ticker, so both the leave test and the stop
    // test have to name both cubes.
    const bool here = isCube(cube, "CP16") || isCube(cube, "CP18");
    if (!here) {
        if (previousId == "CP16" || previousId == "CP18" || m.marking) {
            stopMarkingTicker();
        }
        if (m.marking) {
            m.marking.reset();
            changed();
        }
        return;
    }
    // Copied because the callback runs after this call, when the `cube` reference may no longer be
    // valid. It also ties the answer to its cube: a sheet opened on CP16 and answered on CP18
    // builds nothing.
    const std::string cubeId = cube->id;
    if (m.marking || m.sheetsOpen.contains(cubeId) || !mapPlanTrackPixels() ||
        !s_.course.analysisCourse.start || !shown()) {
        return;
    }
    m.sheetsOpen.insert(cubeId);
    ports_.showMarkingParams(
        s_.scenario.lang == HelpLang::ru,
        guarded([this, cubeId](std::optional<MarkingParams> result) {
            auto& m = s_.modes;
            m.sheetsOpen.erase(cubeId);
            // Read anew, since the track may have been changed or removed while the sheet was
            // open.
            std::optional<std::vector<Pixel>> track = mapPlanTrackPixels();
            if (!result || !shown() || !isCube(s_.scenario.selectedCube, cubeId) || m.marking ||
                !track || !s_.course.analysisCourse.start) {
                return;
            }
            const MarkingDerived scales = deriveMarking(
                result->distanceKm, polylineOctileLength(*track), result->viewRadiusM);
            std::vector<MarkingTarget> targets =
                buildMarkingTargets(s_.course.analysisCourse, *track);
            // With no control or finish to mark on the track there would be nothing to do, so the
            // user is told and no session or ticker starts.
            if (targets.empty()) {
                toast(s_.scenario.lang == HelpLang::ru ? "Нет КП/F на треке" : "No KP/F on track");
                return;
            }
            // Taken before the track is moved into the session, as the vector must not be read
            // after that. The targets and the length above are worked out from it earlier for the
            // same reason.
            const Pixel first = track->front();
            // The second argument is the one thing that sets the two cubes apart here: true for
            // CP18, false for CP16.
            m.marking = std::make_unique<MarkingSession>(scales, cubeId == "CP18",
                                                         std::move(targets), std::move(*track));
            s_.map.tip = first;
            changed();
            startMarkingTicker();
            scheduleScenarioRefresh();
        }));
}

void FieldController::syncCorridorForCube(const std::optional<CubeDef>& cube,
                                          const std::optional<std::string>&) {
    auto& m = s_.modes;
    if (!isCube(cube, "CP14")) {
        // The corridor has no ticker, so leaving just drops the object.
        if (m.corridor) {
            m.corridor.reset();
            changed();
        }
        return;
    }
    const AnalysisCourse& course = s_.course.analysisCourse;
    if (m.corridor || m.sheetsOpen.contains("CP14") || !course.start || !course.finish()) {
        return;
    }
    m.sheetsOpen.insert("CP14");
    // The sheet opens with the course's distance. NaN, infinity, zero or a negative value is
    // replaced by 5 km: 7.5 is offered as it is, while 0 becomes 5.
    const double km = s_.course.distanceKm;
    ports_.showCorridorParams(
        s_.scenario.lang == HelpLang::ru, std::isfinite(km) && km > 0 ? km : 5.0,
        guarded([this](std::optional<CorridorParamsResult> result) {
            auto& m = s_.modes;
            m.sheetsOpen.erase("CP14");
            if (!result || !shown() || !isCube(s_.scenario.selectedCube, "CP14") || m.corridor) {
                return;
            }
            // The accepted distance belongs to the course and not just to this mode. CP15 prefills
            // from the same field, so 7 km entered here is offered there too unless it changes in
            // between.
            s_.course.distanceKm = result->distanceKm;
            syncParamsDistance();
            m.corridor = std::make_unique<CorridorSession>(result->distanceKm, result->radiusM);
            changed();
            scheduleScenarioRefresh();
        }));
}

void FieldController::syncMapWindowsForCube(const std::optional<CubeDef>& cube,
                                            const std::optional<std::string>&) {
    auto& m = s_.modes;
    if (!isCube(cube, "CP15")) {
        if (m.mapWindows) {
            m.mapWindows.reset();
            changed();
        }
        return;
    }
    const AnalysisCourse& course = s_.course.analysisCourse;
    // Takes the same path as the corridor: an open sheet or a running session blocks a second
    // request, and both ends of the course must be set.
    if (m.mapWindows || m.sheetsOpen.contains("CP15") || !course.start || !course.finish()) {
        return;
    }
    m.sheetsOpen.insert("CP15");
    const double km = s_.course.distanceKm;
    ports_.showWindowParams(
        s_.scenario.lang == HelpLang::ru, std::isfinite(km) && km > 0 ? km : 5.0,
        guarded([this](std::optional<WindowParamsResult> result) {
            auto& m = s_.modes;
            m.sheetsOpen.erase("CP15");
            if (!result || !shown() || !isCube(s_.scenario.selectedCube, "CP15") || m.mapWindows) {
                return;
            }
            // Written back to the course before the session is built, so the parameters and the
            // session start from the same distance.
            s_.course.distanceKm = result->distanceKm;
            syncParamsDistance();
            m.mapWindows = std::make_unique<MapWindowsSession>(result->distanceKm, result->radiusM);
            changed();
            scheduleScenarioRefresh();
        }));
}

void FieldController::syncScreenMapForCube(const std::optional<CubeDef>& cube,
                                           const std::optional<std::string>&) {
    // The cube browser hands the refresh the same cube as before and after, so the entry is
    // remembered here rather than read from `previousId`.
    const bool wasHere = s_.modes.screenMapEntered;
    // Updated before the early return, so leaving clears it and the next entry warns again, while
    // repeated syncs on the cube stay silent.
    s_.modes.screenMapEntered = isCube(cube, "CF43");
    if (!s_.modes.screenMapEntered || wasHere) {
        return;
    }
    const std::optional<ViewSize> window = ports_.windowSize();
    // An unknown window size also brings the warning. A square window passes, since its width does
    // not exceed its height. The toast is advice and does not stop the cube from being entered.
    if (!window || window->width > window->height) {
        toast(s_.scenario.lang == HelpLang::ru ? "CF43: только портретная ориентация"
                                               : "CF43: portrait orientation only");
    }
    scheduleScenarioRefresh();
}

// ---- Tickers ----------------------------------------------------------------------------------

void FieldController::startHomeRunTicker() {
    // Cancelling first leaves a single ticker however many times this is called; two would step
    // the run at double rate.
    stopHomeRunTicker();
    s_.modes.homeRunTicker = services_.timers.periodic(
        kModeTick, guarded([this] {
            // Looked up at each tick and not captured, because the session may be dropped or
            // replaced while the ticker is alive.
            HomeRunSession* run = s_.modes.homeRun.get();
            if (!shown() || run == nullptr) {
                return;
            }
            // A hit is reported as a change and then handled. Without one, the screen is rebuilt
            // only while the run moves or is in peekRun, so a standing run costs no redraws.
            if (const std::optional<HomeRunTarget> hit = run->tick(markerRadiusImagePx())) {
                changed();
                onHomeRunTargetHit(*hit);
            } else if (run->moving() || run->mapMode() == HomeRunMapMode::peekRun) {
                changed();
            }
        }));
}

void FieldController::stopHomeRunTicker() {
    // The start function calls this even when nothing is running, so cancel has to accept the id 0
    // that is stored below.
    services_.timers.cancel(s_.modes.homeRunTicker);
    s_.modes.homeRunTicker = 0;
}

void FieldController::startMarkingTicker() {
    stopMarkingTicker();
    s_.modes.markingTicker = services_.timers.periodic(
        kModeTick, guarded([this] {
            MarkingSession* marking = s_.modes.marking.get();
            if (!shown() || marking == nullptr) {
                return;
            }
            // The pace is passed in at each tick, so a change of pace takes effect within 100 ms
            // without rebuilding the session.
            const bool stopped = marking->tick(s_.modes.pace.currentMinPerKm());
            // While marking is idle none of these holds and the screen is left alone. The
            // `stopped` result is needed for the tick that ends the movement, so that the halt is
            // drawn.
            if (stopped || marking->canAdvanceS() || marking->awaitingIndex()) {
                changed();
            }
        }));
}

void FieldController::stopMarkingTicker() {
    services_.timers.cancel(s_.modes.markingTicker);
    s_.modes.markingTicker = 0;
}

// ---- CP12 and marking commands ----------------------------------------------------------------

void FieldController::onHomeRunTargetHit(const HomeRunTarget& target) {
    // Set before the session is looked up, so the find is flagged and announced even when no run
    // is left to pan for.
    s_.modes.homeRunFindUnseen = true;
    const bool ru = s_.scenario.lang == HelpLang::ru;
    toast((ru ? "Найдено: " : "Found: ") + homeRunTargetLabel(target));
    const HomeRunSession* run = s_.modes.homeRun.get();
    if (run == nullptr) {
        return;
    }
    // The view is centred between the target just hit and the run's current one: (100, 200) and
    // (300, 100) give (200, 150). When the index lies outside the list, as with no target left,
    // the hit itself becomes the centre.
    Pixel mid = target.pixel;
    const auto& ordered = run->orderedTargets();
    if (run->currentIndex() >= 0 &&
        static_cast<std::size_t>(run->currentIndex()) < ordered.size()) {
        const Pixel& next = ordered[static_cast<std::size_t>(run->currentIndex())].pixel;
        mid = {(target.pixel.x + next.x) / 2, (target.pixel.y + next.y) / 2};
    }
    // Centring needs the sizes of both the stage and the image; until both are known the pan stays
    // where it is.
    if (s_.map.stageSize && s_.map.image) {
        s_.map.pan = panToCenterPixel(mid, *s_.map.stageSize,
                                      ImageSize{static_cast<double>(s_.map.imageWidthPx),
                                                static_cast<double>(s_.map.imageHeightPx)},
                                      s_.map.zoom);
        changed();
    }
}

void FieldController::placeMarkingAtTip() {
    MarkingSession* marking = s_.modes.marking.get();
    // A mark is taken only while the session waits for one, so a stray command while the marker is
    // moving does nothing.
    if (marking == nullptr || !s_.map.tip || !marking->awaitingIndex()) {
        return;
    }
    const std::optional<MarkingMark> mark = marking->placeMark(*s_.map.tip);
    // The session may still refuse the place. Then nothing is announced or redrawn.
    if (!mark) {
        return;
    }
    const std::string label = mark->kind == "finish"
                                  ? std::string("F")
                                  : "KP" + (mark->number ? std::to_string(*mark->number) : "");
    const bool ru = s_.scenario.lang == HelpLang::ru;
    toast((ru ? "Отмечено " : "Marked ") + label + " · Δ" + formatFixed(mark->deltaM, 1) +
          (ru ? " м" : " m"));
    changed();
    scheduleScenarioRefresh();
}

void FieldController::onHomeRunHideMap() {
    HomeRunSession* run = s_.modes.homeRun.get();
    if (run == nullptr) {
        return;
    }
    // Switching the map mode can itself reach a target, so the result is handled just like a hit
    // from the ticker.
    const std::optional<HomeRunTarget> hit = run->hideMap(markerRadiusImagePx());
    changed();
    if (hit) {
        onHomeRunTargetHit(*hit);
    }
    // `run` is used again after the hit handler, so onHomeRunTargetHit must not drop the session.
    // The reminder comes last and follows any found toast.
    if (!run->direction()) {
        toast(s_.scenario.lang == HelpLang::ru ? "Задайте направление (свайп / мышь)"
                                               : "Set direction (swipe / mouse)");
    }
}

void FieldController::onHomeRunShowMap() {
    if (HomeRunSession* run = s_.modes.homeRun.get()) {
        // Showing the map can also yield a hit. The change is reported first, then the handler
        // pans and announces it.
        const std::optional<HomeRunTarget> hit = run->showMap(markerRadiusImagePx());
        changed();
        if (hit) {
            onHomeRunTargetHit(*hit);
        }
    }
}

void FieldController::onHomeRunPeekRun() {
    HomeRunSession* run = s_.modes.homeRun.get();
    if (run == nullptr) {
        return;
    }
    // Peeking starts from a hidden map. With the map shown, the user is told to hide it and the
    // session is not touched.
    if (run->mapMode() == HomeRunMapMode::show) {
        toast(s_.scenario.lang == HelpLang::ru ? "Сначала «Спрятать карту»" : "Hide map first");
        return;
    }
    const std::optional<HomeRunTarget> hit = run->togglePeekRun(markerRadiusImagePx());
    changed();
    if (hit) {
        onHomeRunTargetHit(*hit);
    }
}

// ---- CF43 -------------------------------------------------------------------------------------

void FieldController::cf43ShowParams() {
    Cf43ParamsDialog dialog;
    dialog.russian = s_.scenario.lang == HelpLang::ru;
    dialog.radiusM = s_.modes.cf43CoverageRadiusM;
    dialog.recordRoute = s_.modes.cf43CoverageOn;
    // A cancelled dialog or a hidden screen leaves both settings as they were. The radius is
    // turned back into text so that it passes through the same parser as typed input, which is
    // also given the current radius.
    ports_.showCf43Params(dialog, guarded([this](std::optional<Cf43Params> result) {
                              if (!result || !shown()) {
                                  return;
                              }
                              // The dialog only hands back good radii; a hand-made answer
                              // gets the same check.
                              s_.modes.cf43CoverageRadiusM =
                                  cf43RadiusFromText(formatShortestDouble(result->radiusM),
                                                     s_.modes.cf43CoverageRadiusM);
                              s_.modes.cf43CoverageOn = result->recordRoute;
                              changed();
                          }));
}

void FieldController::cf43Start() {
    // The desktop has no live position to start from.
    toast(s_.scenario.lang == HelpLang::ru ? "Нет GPS" : "No GPS");
}

// ---- The log family ---------------------------------------------------------------------------

void FieldController::finalizeModeSessionToLog(const CubeDef& cube) {
    // The cube browser writes only the paced and the sheet modes.
    const bool browsing = launch_.cubeBrowser;
    // Each mode is written while its session still exists, so this must run before the sync for
    // the next cube, which drops it.
    if (cube.id == "CP09" && !browsing) {
        finalizeMemoryRecallToLog();
    } else if (cube.id == "CP10" && !browsing) {
        finalizeSupportFeaturesToLog();
    } else if (cube.id == "CP11" && !browsing) {
        finalizeMapNorthAlignToLog();
    } else if (cube.id == "CP12") {
        finalizeHomeRunToLog();
        // The ticker stops here, but the session itself is left for syncHomeRunForCube to drop.
        stopHomeRunTicker();
    } else if (cube.id == "CP16" || cube.id == "CP18") {
        finalizeMarkingToLog();
        stopMarkingTicker();
    } else if (cube.id == "CP14") {
        finalizeCorridorToLog();
        // Logged first, then dropped. While browsing the object is kept, and syncCorridorForCube
        // removes it once another cube is shown.
        if (!browsing) {
            s_.modes.corridor.reset();
        }
    } else if (cube.id == "CP15") {
        finalizeMapWindowsToLog();
        if (!browsing) {
            s_.modes.mapWindows.reset();
        }
    } else if (cube.id == "CF41") {
        // CF41 logs nothing here; its unfinished draft is discarded.
        s_.memorials.draft.reset();
    }
}

void FieldController::writeModeLog(std::string_view action, std::string_view cubeId,
                                   const Json& detail) {
    // Without a scenario copy there is nothing to log against, so the entry is skipped quietly.
    // The finalizers that do not test this themselves rely on it.
    if (!s_.scenario.copy) {
        return;
    }
    // A failed write must not stop the user from moving on to the next cube, so standard
    // exceptions end here. The conversion of the detail to text is covered too.
    try {
        sessionLogger_.logAction(action, *s_.scenario.copy, cubeId, dumpJsonLine(detail));
    } catch (const std::exception&) {
        // The logger keeps the event and writes it with the next one.
    }
}

void FieldController::finalizeMemoryRecallToLog() {
    const MemoryRecallSession* recall = s_.modes.memoryRecall.get();
    if (recall == nullptr || !s_.scenario.copy) {
        return;
    }
    // Read once, so the radius used for matching is the one written to the log as radiusPx.
    const double radius = s_.modes.memoryRecallRadiusPx;
    const MemoryRecallMatchResult match =
        matchMemoryRecall(recall->factPoints(), recall->referencePoints(), radius);
    Json detail = recall->sessionPayload(match);
    detail["radiusPx"] = radius;
    // The cast drops any fraction of a millisecond instead of rounding it.
    detail["continueTimeMs"] =
        std::chrono::duration_cast<std::chrono::milliseconds>(recall->totalContinueTime()).count();
    writeModeLog("memoryRecall", "CP09", detail);
}

void FieldController::finalizeSupportFeaturesToLog() {
    if (const SupportFeaturesSession* support = s_.modes.supportFeatures.get()) {
        writeModeLog("supportFeatures", "CP10", support->sessionPayload());
    }
}

void FieldController::finalizeMapNorthAlignToLog() {
    if (const MapNorthAlignSession* align = s_.modes.mapNorthAlign.get()) {
        // The session does not supply the final angle: the map's rotation at this moment is passed
        // in, so the entry must be written before anything turns the map again.
        writeModeLog("mapNorthAlign", "CP11", align->sessionPayload(s_.modes.mapRotationDeg));
    }
}

void FieldController::finalizeHomeRunToLog() {
    // The copy is tested here as well as in writeModeLog, so no payload is built that could not be
    // written.
    if (HomeRunSession* run = s_.modes.homeRun.get(); run != nullptr && s_.scenario.copy) {
        writeModeLog("homeRun", "CP12", run->sessionPayload(markerRadiusImagePx()));
    }
}

void FieldController::finalizeMarkingToLog() {
    const MarkingSession* marking = s_.modes.marking.get();
    // The logged id comes from the selected cube and not from the one being finalized, which tells
    // CP16 from CP18. This must therefore run before the selection moves on, or the entry would
    // carry the next cube's id.
    if (marking == nullptr || !s_.scenario.selectedCube) {
        return;
    }
    writeModeLog("marking", s_.scenario.selectedCube->id, marking->toLogJson());
}

void FieldController::finalizeCorridorToLog() {
    if (const CorridorSession* corridor = s_.modes.corridor.get()) {
        const AnalysisCourse& course = s_.course.analysisCourse;
        // The pixel radius is worked out from the course as it is now, so course edits made during
        // the cube are reflected in the entry.
        writeModeLog("corridor", "CP14", corridor->sessionPayload(corridor->rpPxFor(course)));
    }
}

void FieldController::finalizeMapWindowsToLog() {
    if (const MapWindowsSession* windows = s_.modes.mapWindows.get()) {
        const AnalysisCourse& course = s_.course.analysisCourse;
        // The windows are counted from the current course and not held by the session, so the
        // count and the radius in one entry describe the same course.
        const int count = static_cast<int>(windowCentersFromCourse(course).size());
        writeModeLog("mapWindows", "CP15",
                     windows->sessionPayload(windows->rpPxFor(course), count));
    }
}

}  // namespace korvalt
