// Leg path editing in map plan: the route actually taken is drawn leg by leg onto the map-plan
// pixel track. Tap picks a leg's target control, Path adds a bend at the placement tip, Undo
// takes the last one back, Brownian fills a leg with a random walk, Gps copies the GPS-fact
// track in, and Draw switches the play stage over to this drawing. The path geometry is the
// core's; this module decides which leg, with which times, and what the user is told. The
// messages exist in English only.

#include <cmath>
#include <random>

#include "app/field/field_controller.h"
#include "core/models/mode_tracks.h"

namespace korvalt {

namespace {

// Edits the map-plan track one leg at a time, around the selected target in
// `s_.course.legTargetIndex`. A tap sets or closes that target; Path, Undo and Brownian refuse to
// run without it. Each edit passes the stored track and the leg's times or metrics to a core
// function, stores the returned track and schedules a refresh. Closing and bending also copy the
// leg's route stretch from the analysis course into the mode parameters, which must happen before
// the course is recomputed.
constexpr std::string_view kNeedTargetText = "Select KP/Finish with Tap first";

// An unset work mode compares unequal to map plan, so it blocks editing as well.
bool legEditingMode(const FieldSession& s) {
    return s.scenario.workMode == WorkMode::mapPlan;
}

// The place of control `index` among the course's non-finish controls.
int slotIndexOfControl(const AnalysisCourse& course, int index) {
    // Finish controls take no slot. For the controls KP, KP, finish, KP, index 3 gives slot 2. The
    // index must already be checked against the course, as this loop doesn't check it.
    int slot = 0;
    for (int i = 0; i < index; ++i) {
        if (!course.controls[static_cast<std::size_t>(i)].isFinish) {
            ++slot;
        }
    }
    return slot;
}

CourseParamsState& legParams(FieldSession& s) {
    return s.course.modeParams[s.scenario.workMode.value_or(WorkMode::mapPlan)];
}

// Copies the route stretch a path operation left on analysis control `index` into the map-plan
// parameters, so the leg keeps it when the course is timed again.
void writeLegStretchBack(FieldSession& s, int index) {
    const AnalysisCourse& course = s.course.analysisCourse;
    // The negative test comes first because the cast would turn -1 into a huge unsigned number.
    if (index < 0 || static_cast<std::size_t>(index) >= course.controls.size()) {
        return;
    }
    const AnalysisControl& control = course.controls[static_cast<std::size_t>(index)];
    CourseParamsState& params = legParams(s);
    // A finish keeps its stretch in a field of its own, not in the slots.
    if (control.isFinish) {
        params.finishLp = control.lpPercent;
        return;
    }
    const auto slot = static_cast<std::size_t>(slotIndexOfControl(course, index));
    if (slot < params.slots.size()) {
        params.slots[slot].lpPercent = control.lpPercent;
    }
}

}  // namespace

// Gives the time from the start to this control, read from the parameters of the current work
// mode, or of map plan when none is set. The result is empty for an index off the course, for a
// control without a slot and for a time of zero or less, so a returned time is above zero.
std::optional<Duration> FieldController::cumulativeForControl(int index) const {
    const AnalysisCourse& course = s_.course.analysisCourse;
    if (index < 0 || static_cast<std::size_t>(index) >= course.controls.size()) {
        return std::nullopt;
    }
    const CourseParamsState& params =
        s_.course.modeParams[s_.scenario.workMode.value_or(WorkMode::mapPlan)];
    std::optional<Duration> at;
    if (course.controls[static_cast<std::size_t>(index)].isFinish) {
        at = params.finishAt;
    } else {
        const auto slot = static_cast<std::size_t>(slotIndexOfControl(course, index));
        if (slot < params.slots.size()) {
            at = params.slots[slot].at;
        }
    }
    if (at && *at <= Duration::zero()) {
        return std::nullopt;
    }
    return at;
}

// Walks back over controls without a time to the nearest one that has one. With 5 minutes on
// control 0 and nothing on control 1, control 2 gets 5 minutes; control 0 itself gets zero, the
// start.
Duration FieldController::prevCumulativeForControl(int index) const {
    for (int i = index - 1; i >= 0; --i) {
        if (auto at = cumulativeForControl(i)) {
            return *at;
        }
    }
    return Duration::zero();
}

// Leaves a track with points alone; otherwise begins one with just the course start. Without a
// start nothing is created, so callers that need a track must still check for it.
void FieldController::ensureEditBaseTrack(WorkMode mode) {
    std::optional<PixelTrack>& track = s_.tracks.modeTracks[mode];
    if (track && !track->points.empty()) {
        return;
    }
    if (const auto& start = s_.course.analysisCourse.start) {
        track = startOnlyTrack(
            mode == WorkMode::gpsFact ? PixelTrackSource::gps : PixelTrackSource::manualB, *start);
    }
}

// The outcome depends on what is hit: the current target closes its leg and ends the selection,
// another control closes the old leg and becomes the target, and a miss changes nothing.
// `reportMiss` decides only whether a miss is told to the user.
void FieldController::selectTrackTargetAt(const Pixel& pixel, bool reportMiss) {
    const AnalysisCourse& course = s_.course.analysisCourse;
    const double radius = markerRadiusImagePx();
    std::optional<int> hit;
    for (std::size_t i = 0; i < course.controls.size(); ++i) {
        const Pixel d = course.controls[i].pixel - pixel;
        // The edge of the circle counts as inside, and where circles overlap the first control in
        // course order wins.
        if (std::hypot(d.x, d.y) <= radius) {
            hit = static_cast<int>(i);
            break;
        }
    }
    if (!hit) {
        if (reportMiss) {
            toast("Tap: tip must be inside KP/Finish circle");
        }
        return;
    }
    if (s_.course.legTargetIndex == hit) {
        closeLegToTarget(*hit);
        return;
    }
    if (s_.course.legTargetIndex) {
        // The selection isn't cleared here, because the new target replaces it just below.
        closeLegToTarget(*s_.course.legTargetIndex, false);
    }
    s_.course.legTargetIndex = hit;
    const AnalysisControl& control = course.controls[static_cast<std::size_t>(*hit)];
    std::string text = "Target: ";
    if (control.isFinish) {
        text += "Finish";
    } else {
        // A control without a label is numbered by its slot plus one, so finish controls before it
        // don't raise the number.
        text += "KP" + std::to_string(control.label.value_or(slotIndexOfControl(course, *hit) + 1));
    }
    // A missing time only adds a warning; the control is selected all the same.
    if (!cumulativeForControl(*hit)) {
        text += " (no time — yellow)";
    }
    toast(text);
    changed();
    scheduleScenarioRefresh();
}

// Leg `legIndex` is the one that ends at the control of that index, so its time span runs from the
// last timed control before it to its own time, if it has one.
void FieldController::closeLegToTarget(int legIndex, bool clearSelection) {
    if (!legEditingMode(s_)) {
        return;
    }
    ensureEditBaseTrack(WorkMode::mapPlan);
    const std::optional<PixelTrack>& track = s_.tracks.modeTracks[WorkMode::mapPlan];
    if (!track) {
        return;
    }
    PixelTrack closed = pathCloseToTarget(
        *track, legIndex, s_.course.analysisCourse, prevCumulativeForControl(legIndex),
        PixelTrackSource::manualB, cumulativeForControl(legIndex));
    // The core call has just left the new stretch on the analysis course; it is copied to the
    // parameters before the refresh below.
    writeLegStretchBack(s_, legIndex);
    s_.tracks.modeTracks[WorkMode::mapPlan] = std::move(closed);
    if (clearSelection) {
        s_.course.legTargetIndex.reset();
    }
    toast("Closed leg " + std::to_string(legIndex + 1));
    changed();
    scheduleScenarioRefresh();
}

void FieldController::onTapSelectTarget() {
    if (!legEditingMode(s_)) {
        return;
    }
    // Without a tip nothing can lie inside a circle: the same answer as a miss.
    const std::optional<Pixel> tip = arrowTipPixel();
    if (!tip) {
        toast("Tap: tip must be inside KP/Finish circle");
        return;
    }
    selectTrackTargetAt(*tip, true);
}

void FieldController::onPathBend() {
    if (!legEditingMode(s_)) {
        return;
    }
    const std::optional<int> target = s_.course.legTargetIndex;
    if (!target) {
        toast(std::string(kNeedTargetText));
        return;
    }
    const std::optional<Pixel> tip = arrowTipPixel();
    if (!tip) {
        toast("Move the arrow, then Path");
        return;
    }
    // Recomputing puts the parameters' own stretch back on the analysis course, so it has to come
    // before the bend. Between `pathInsertTip` and `writeLegStretchBack` it would wipe out the
    // stretch the bend had just left.
    recomputeMetrics();
    ensureEditBaseTrack(WorkMode::mapPlan);
    const std::optional<PixelTrack>& track = s_.tracks.modeTracks[WorkMode::mapPlan];
    if (!track) {
        return;
    }
    PixelTrack bent =
        pathInsertTip(*track, *target, s_.course.analysisCourse, prevCumulativeForControl(*target),
                      PixelTrackSource::manualB, cumulativeForControl(*target), *tip);
    writeLegStretchBack(s_, *target);
    // Counted now, because the move on the next line leaves `bent` without dependable contents.
    const std::size_t count = bent.points.size();
    s_.tracks.modeTracks[WorkMode::mapPlan] = std::move(bent);
    toast("Path tip on leg " + std::to_string(*target + 1) + " (" + std::to_string(count) +
          " pts)");
    changed();
    scheduleScenarioRefresh();
}

// Unlike Path, this creates no base track, since an empty one has nothing to take back. The stored
// track is replaced only when the core call returns one, so a refused undo leaves the drawing as
// it was.
void FieldController::onUndoBend() {
    if (!legEditingMode(s_)) {
        return;
    }
    const std::optional<int> target = s_.course.legTargetIndex;
    if (!target) {
        toast(std::string(kNeedTargetText));
        return;
    }
    const std::optional<PixelTrack>& track = s_.tracks.modeTracks[WorkMode::mapPlan];
    if (!track || track->points.empty()) {
        toast("Undo: no track points");
        return;
    }
    // The stretch the undo leaves on the analysis course is not written back: the
    // recomputation puts the parameters' own stretch back.
    std::optional<PixelTrack> undone =
        pathUndoBend(*track, *target, s_.course.analysisCourse, prevCumulativeForControl(*target),
                     PixelTrackSource::manualB, cumulativeForControl(*target));
    if (!undone) {
        toast("Undo: nothing to remove on this leg");
        return;
    }
    recomputeMetrics();
    s_.tracks.modeTracks[WorkMode::mapPlan] = std::move(*undone);
    toast("Undo: leg " + std::to_string(*target + 1));
    changed();
    scheduleScenarioRefresh();
}

void FieldController::runBrownianA() {
    if (!legEditingMode(s_)) {
        return;
    }
    const std::optional<int> target = s_.course.legTargetIndex;
    if (!target) {
        toast(std::string(kNeedTargetText));
        return;
    }
    // Refreshes the metrics first, as the checks below and the walk itself read them.
    recomputeMetrics();
    const std::optional<AnalysisMetrics>& metrics = s_.course.metrics;
    if (!metrics || *target < 0 || static_cast<std::size_t>(*target) >= metrics->legs.size()) {
        toast("Need L + cumulative times for this leg");
        return;
    }
    // Only an empty leg is filled, so a second run on the same leg doesn't pile one walk on
    // another.
    if (!isLegPathEmpty(*target, s_.course.analysisCourse, *metrics,
                        s_.tracks.modeTracks[WorkMode::mapPlan])) {
        toast("Brownian: leg already has path");
        return;
    }
    // Left until the checks have passed, so a refused run doesn't leave a start-only track behind.
    ensureEditBaseTrack(WorkMode::mapPlan);
    // Drawn from the random seam, so a seeded run walks the same way twice.
    std::mt19937 random(static_cast<std::mt19937::result_type>(services_.random.seed()));
    PixelTrack walked = generateBrownianLegTrack(s_.tracks.modeTracks[WorkMode::mapPlan], *target,
                                                 s_.course.analysisCourse, *metrics,
                                                 PixelTrackSource::manualB, random);
    const std::size_t count = walked.points.size();
    s_.tracks.modeTracks[WorkMode::mapPlan] = std::move(walked);
    toast("Brownian leg " + std::to_string(*target + 1) + ": " + std::to_string(count) + " pts");
    changed();
    scheduleScenarioRefresh();
}

// Replaces the whole map-plan track, legs already drawn included, not just the selected leg. The
// points are copied, so later edits don't touch the GPS-fact track, and the copy is marked
// `manualB` like the other tracks drawn here.
void FieldController::copyGpsToCurrentMode() {
    if (!legEditingMode(s_)) {
        return;
    }
    const std::optional<PixelTrack>& gps = s_.tracks.modeTracks[WorkMode::gpsFact];
    if (!gps || gps->points.empty()) {
        toast("No GPS pixel track to copy");
        return;
    }
    s_.tracks.modeTracks[WorkMode::mapPlan] =
        PixelTrack{.source = PixelTrackSource::manualB, .points = gps->points};
    toast("Gps→Map-plan: " + std::to_string(gps->points.size()) + " pts copied");
    changed();
    scheduleScenarioRefresh();
}

void FieldController::onDrawRouteFromPlay() {
    // The leg commands return at once outside map plan, so the mode is switched before the user is
    // told to draw.
    applyWorkModeLocally(WorkMode::mapPlan);
    s_.scenario.stage = FieldStage::track;
    s_.show.gpsFitMode = false;
    toast(copy().lang() == HelpLang::ru ? "Рисуйте путь: Tap → Path / Brownian"
                                        : "Draw route: Tap → Path / Brownian");
    changed();
    scheduleScenarioRefresh();
}

}  // namespace korvalt
