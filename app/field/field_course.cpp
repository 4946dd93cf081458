// Course placement: the course stage's Start, Control and Finish, the spacing rule between
// marks, and the derived metrics, parameter counts and track timing that follow the course.

#include <algorithm>
#include <cmath>

#include "app/field/field_controller.h"
#include "app/field/map_view.h"
#include "core/models/mode_tracks.h"

namespace korvalt {

namespace {

constexpr const char* kStartTooClose = "Start: too close to Finish (\u22652R)";
constexpr const char* kFinishTooClose = "Finish: too close to Start (\u22652R)";
constexpr const char* kNeedArrow = "Need map with arrow";
constexpr const char* kNeedGpsAndArrow = "Need GPS and map with arrow";
constexpr const char* kGpsFrozen = "GPS finish time set \u2014 recording frozen";

bool isCp(const std::optional<CubeDef>& cube, std::string_view id) {
    return cube && cube->id == id;
}

}  // namespace

// ---- Dispatch --------------------------------------------------------------------------------

void FieldController::onStart() {
    if (isCp(s_.scenario.selectedCube, "CP13")) {
        onCp13Bind("start");
    } else if (s_.scenario.workMode == WorkMode::mapPlan) {
        onAnalysisStart();
    } else {
        onStartGpsFact();
    }
}

void FieldController::onControl() {
    if (isCp(s_.scenario.selectedCube, "CP13")) {
        onCp13Bind("control");
    } else if (s_.scenario.workMode == WorkMode::mapPlan) {
        onAnalysisKp();
    } else {
        toast(kNeedGpsAndArrow);
    }
}

void FieldController::onFinish() {
    if (isCp(s_.scenario.selectedCube, "CP13")) {
        onCp13Bind("finish");
    } else if (s_.scenario.workMode == WorkMode::mapPlan) {
        onAnalysisFinish();
    } else {
        onFinishGpsFact();
    }
}

// ---- Map-plan placement ----------------------------------------------------------------------

MapEntity FieldController::movedMark(const std::optional<MapEntity>& previous, const Pixel& at) {
    MapEntity mark;
    mark.pixel = at;
    // A position fixed in the field stays with its mark; one computed from the pixel would be
    // wrong at the new place. Trust and accuracy belonged to the old stamp and are not carried.
    if (previous && previous->gpsFixedFromGpsMode && previous->gps.isPlausible()) {
        mark.gps = previous->gps;
        mark.gpsFixedFromGpsMode = true;
    }
    return mark;
}

bool FieldController::centersCloserThan2R(const Pixel& a, const Pixel& b) const {
    const double twoR = 2.0 * markerRadiusImagePx();
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy < twoR * twoR;
}

int FieldController::geometryKpCount() const {
    const auto& controls = s_.course.analysisCourse.controls;
    return static_cast<int>(std::count_if(controls.begin(), controls.end(),
                                          [](const AnalysisControl& c) { return !c.isFinish; }));
}

void FieldController::onAnalysisStart() {
    if (isCp(s_.scenario.selectedCube, "CP09")) {
        onMemoryRecallStart();
        return;
    }
    const std::optional<Pixel> tip = arrowTipPixel();
    if (!tip) {
        return;
    }
    AnalysisCourse& a = s_.course.analysisCourse;
    if (a.start && tipInMarkerBounds(*tip, *a.start, markerRadiusImagePx())) {
        a.start.reset();
        s_.course.course.start.reset();
        syncGpsToPixelTrack();
        recomputeMetrics();
        toast(std::string(copy().statusStartRemoved()));
        onGeorefAnchorRemoved();
        changed();
        scheduleScenarioRefresh();
        return;
    }
    if (const AnalysisControl* finish = a.finish();
        finish && centersCloserThan2R(*tip, finish->pixel)) {
        toast(kStartTooClose);
        return;
    }
    a.start = *tip;
    s_.course.course.start = movedMark(s_.course.course.start, *tip);
    syncGpsToPixelTrack();
    recomputeMetrics();
    toast(std::string(copy().statusStartFixed()));
    syncDesktopCompassFromAnchors();
    changed();
    scheduleScenarioRefresh();
}

void FieldController::onAnalysisKp() {
    if (isCp(s_.scenario.selectedCube, "CP09")) {
        onMemoryRecallControl();
        return;
    }
    const std::optional<Pixel> tip = arrowTipPixel();
    if (!tip) {
        return;
    }
    auto& controls = s_.course.analysisCourse.controls;
    const double r = markerRadiusImagePx();
    // From the last to the first: where marks overlap, the newest one is hit. Only the last
    // control can be taken back, so a hit on an earlier one does nothing.
    std::optional<std::size_t> lastControl;
    for (std::size_t i = controls.size(); i-- > 0;) {
        if (controls[i].isFinish) {
            continue;
        }
        if (!lastControl) {
            lastControl = i;
        }
        if (tipInMarkerBounds(*tip, controls[i].pixel, r)) {
            if (i != *lastControl) {
                return;
            }
            dropCourseRecordAt(controls[i].pixel);
            controls.erase(controls.begin() + static_cast<std::ptrdiff_t>(i));
            s_.course.modeParams.syncControlCount(geometryKpCount(), s_.course.stretchLpPercent);
            recomputeMetrics();
            toast(std::string(copy().statusControlRemoved()));
            changed();
            scheduleScenarioRefresh();
            return;
        }
    }
    // A control placed while the course's own controls wait for the map's georeference would
    // join them unseen: the user chooses first.
    if (heldCourse().controls > 0) {
        askToDropHeldControls(*tip);
        return;
    }
    addAnalysisControlAt(*tip);
}

void FieldController::addAnalysisControlAt(const Pixel& at) {
    auto& controls = s_.course.analysisCourse.controls;
    const int n = geometryKpCount();
    std::vector<AnalysisControl> finishes;
    std::copy_if(controls.begin(), controls.end(), std::back_inserter(finishes),
                 [](const AnalysisControl& c) { return c.isFinish; });
    std::erase_if(controls, [](const AnalysisControl& c) { return c.isFinish; });
    AnalysisControl added;
    added.pixel = at;
    added.lpPercent = s_.course.stretchLpPercent;
    added.label = n + 1;
    controls.push_back(added);
    controls.insert(controls.end(), finishes.begin(), finishes.end());
    addCourseRecord(added);
    s_.course.modeParams.syncControlCount(n + 1, s_.course.stretchLpPercent);
    recomputeMetrics();
    toast(copy().statusControlN(n + 1));
    changed();
    scheduleScenarioRefresh();
}

// A course with records of its controls (fixed in the field, tied to memorial places, read from
// a package) is what the saved session, Sync px and the GPS track's seeding read: a control
// placed on the map joins it with its pixel and no GPS position, as a map-planned course saves
// its controls, and one taken back leaves it, so the course and the map show the same controls.
// A course planned on the map only keeps no records; its map is all there is.
void FieldController::addCourseRecord(const AnalysisControl& placed) {
    auto& records = s_.course.course.controls;
    if (records.empty()) {
        return;
    }
    int seq = 0;
    for (const ControlEntity& c : records) {
        seq = std::max(seq, c.seq);
    }
    ControlEntity record(seq + 1, placed.pixel);
    record.kpNumber = placed.label;
    records.push_back(record);
}

void FieldController::dropCourseRecordAt(const Pixel& at) {
    auto& records = s_.course.course.controls;
    // The newest record there: the one the map's last control was made with.
    for (std::size_t i = records.size(); i-- > 0;) {
        const std::optional<Pixel>& pixel = records[i].pixel;
        if (pixel && std::abs(pixel->x - at.x) <= 0.5 && std::abs(pixel->y - at.y) <= 0.5) {
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void FieldController::onAnalysisFinish() {
    if (isCp(s_.scenario.selectedCube, "CP09")) {
        onMemoryRecallFinish();
        return;
    }
    const std::optional<Pixel> tip = arrowTipPixel();
    if (!tip) {
        toast(kNeedArrow);
        return;
    }
    AnalysisCourse& a = s_.course.analysisCourse;
    const auto dropFinishes = [&a] {
        std::erase_if(a.controls, [](const AnalysisControl& c) { return c.isFinish; });
    };
    if (const AnalysisControl* finish = a.finish();
        finish && tipInMarkerBounds(*tip, finish->pixel, markerRadiusImagePx())) {
        dropFinishes();
        s_.course.course.finish.reset();
        syncGpsToPixelTrack();
        recomputeMetrics();
        toast(std::string(copy().statusFinishRemoved()));
        onGeorefAnchorRemoved();
        changed();
        scheduleScenarioRefresh();
        return;
    }
    if (a.start && centersCloserThan2R(*tip, *a.start)) {
        toast(kFinishTooClose);
        return;
    }
    dropFinishes();
    AnalysisControl finish;
    finish.pixel = *tip;
    finish.lpPercent = s_.course.stretchLpPercent;
    finish.isFinish = true;
    a.controls.push_back(finish);
    s_.course.course.finish = movedMark(s_.course.course.finish, *tip);
    syncGpsToPixelTrack();
    recomputeMetrics();
    toast(std::string(copy().statusFinishMarked()));
    syncDesktopCompassFromAnchors();
    changed();
    scheduleScenarioRefresh();
}

// ---- GPS fact --------------------------------------------------------------------------------

// Start and Finish in GPS fact are stamped from the live position, which the desktop never
// has: the confirmation refuses and nothing changes. Marks come from binding, packages and
// restored sessions instead.
void FieldController::onStartGpsFact() {
    confirmIfGpsWeak("Start", [](bool) {});
}

void FieldController::onFinishGpsFact() {
    confirmIfGpsWeak("Finish", [](bool) {});
}

// ---- What follows the course -----------------------------------------------------------------

CourseParamsState& FieldController::courseParams() {
    return s_.course.modeParams[s_.scenario.workMode.value_or(WorkMode::mapPlan)];
}

const CourseParamsState& FieldController::courseParams() const {
    return s_.course.modeParams[s_.scenario.workMode.value_or(WorkMode::mapPlan)];
}

void FieldController::recomputeMetrics() {
    applyParamsToAnalysisCourse(s_.course.analysisCourse, courseParams());
    s_.course.metrics = computeAnalysisMetrics(s_.course.analysisCourse, s_.course.distanceKm);
}

void FieldController::syncParamsDistance() {
    s_.course.modeParams[WorkMode::mapPlan].distanceKm = s_.course.distanceKm;
    s_.course.modeParams[WorkMode::gpsFact].distanceKm = s_.course.distanceKm;
}

void FieldController::syncParamsFromGeometry() {
    s_.course.modeParams.syncControlCount(geometryKpCount(), s_.course.stretchLpPercent);
    syncParamsDistance();
}

void FieldController::retimeCurrentModeTrack() {
    if (s_.scenario.workMode != WorkMode::mapPlan) {
        return;
    }
    auto& track = s_.tracks.modeTracks[WorkMode::mapPlan];
    if (!track || track->points.empty()) {
        return;
    }
    recomputeMetrics();
    if (s_.course.metrics && !s_.course.metrics->legs.empty()) {
        track = retimeTrackFromLeg(s_.course.analysisCourse, *s_.course.metrics, *track);
    }
}

void FieldController::freezeGpsTrackAtFinish() {
    const std::optional<Duration> finishAt = courseParams().finishAt;
    if (!finishAt) {
        return;
    }
    s_.tracks.gpsTrackFrozen = true;
    auto& track = s_.tracks.modeTracks[WorkMode::gpsFact];
    if (track && !track->points.empty()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*finishAt).count();
        PixelTrack clipped;
        clipped.source = PixelTrackSource::gps;
        clipped.points = clipTrackToMaxSec(track->points, static_cast<double>(ms) / 1000.0);
        track = std::move(clipped);
    }
    toast(kGpsFrozen);
}

}  // namespace korvalt
