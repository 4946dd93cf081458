/*
 * Simulates a runner who moves in a straight line from an anchor (a time, a place and a map mode),
 * and books time and distance into legs. Each command first calls advance, which looks for targets
 * on the way, then flush, which books the time since the anchor; only then does it change mode or
 * direction, open a new interval and set a new anchor. A hit goes through registerHit, which
 * closes the leg, shows the map, stops the runner and opens the next leg. The free functions
 * prepare the target lists and scales that the constructor takes.
 */
#include "app/scenario/home_run_session.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/geo/octile.h"

namespace korvalt {

namespace {

double squaredDistance(const Pixel& a, const Pixel& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Durations count microseconds: 1500000 gives 1.5.
double secondsOf(Duration d) {
    return static_cast<double>(d.count()) / 1e6;
}

// Time per mode inside [from, to], as percentages of `length`.
Json quarterPercentages(const std::vector<HomeRunModeInterval>& intervals, double from, double to,
                        double length, double openEnd) {
    // Indexed by the enum's own values (show 0, hide 1, peekRun 2), so a new mode needs a larger
    // array and an entry in the loop below.
    std::array<double, 3> sums{0.0, 0.0, 0.0};
    for (const auto& interval : intervals) {
        const double start = std::max(interval.startSec, from);
        const double end = std::min(interval.endSec.value_or(openEnd), to);
        // The overlap is negative for an interval wholly outside the window, which must not reduce
        // the sum. In the window 10 to 20 an interval from 5 to 12 adds 2 seconds, or 20 percent.
        if (end - start > 0.0) {
            sums[static_cast<std::size_t>(interval.mode)] += end - start;
        }
    }
    Json out = Json::object();
    for (const auto mode : {HomeRunMapMode::hide, HomeRunMapMode::show, HomeRunMapMode::peekRun}) {
        const double sum = sums[static_cast<std::size_t>(mode)];
        // A leg of no length reports 0 for each mode instead of dividing by zero.
        out[std::string(enumStoredName(mode))] = length > 1e-9 ? sum / length * 100.0 : 0.0;
    }
    return out;
}

}  // namespace

Json HomeRunTarget::toJson() const {
    Json out = Json::object();
    out["kind"] = kind;
    out["x"] = pixel.x;
    out["y"] = pixel.y;
    if (n) {
        out["n"] = *n;
    }
    if (id) {
        out["id"] = *id;
    }
    return out;
}

Json HomeRunTrackPoint::toJson() const {
    Json out = Json::object();
    out["x"] = pixel.x;
    out["y"] = pixel.y;
    out["tSec"] = tSec;
    return out;
}

double HomeRunStageStats::durationSec() const {
    return endedAtSec ? std::max(0.0, *endedAtSec - startedAtSec) : 0.0;
}

Json HomeRunStageStats::toJson(double klMPerPx) const {
    const double d = durationSec();
    const double a = startedAtSec;
    // An open stage has a duration of 0 and ends where it starts here, so its percentages are all
    // 0 although its seconds may not be.
    const double e = endedAtSec.value_or(a);
    Json psycho = Json::object();
    // A leg from 100 to 140 is cut into 100 to 110, 110 to 130 and 130 to 140. The middle part is
    // twice as long, so it is divided by d / 2 to keep its percentages on the same scale.
    psycho["q1"] = quarterPercentages(intervals, a, a + d / 4, d / 4, e);
    psycho["mid"] = quarterPercentages(intervals, a + d / 4, a + 3 * d / 4, d / 2, e);
    psycho["q3"] = quarterPercentages(intervals, a + 3 * d / 4, e, d / 4, e);

    Json out = Json::object();
    out["target"] = target.toJson();
    out["startedAtSec"] = startedAtSec;
    out["endedAtSec"] = endedAtSec ? Json(*endedAtSec) : Json(nullptr);
    out["durationSec"] = d;
    out["hideSec"] = hideSec;
    out["showSec"] = showSec;
    out["peekRunSec"] = peekRunSec;
    out["shortestPx"] = shortestPx;
    out["actualPx"] = actualPx;
    out["shortestM"] = shortestPx * klMPerPx;
    out["actualM"] = actualPx * klMPerPx;
    out["psychoPct"] = std::move(psycho);
    return out;
}

// Finishes are collected apart so that they come last wherever the course lists them, and they do
// not advance the running number. A control labelled 31, a finish and an unlabelled control give
// the numbers 31 and 2 with the keys control:1 and control:2, then the finish.
std::vector<HomeRunTarget> homeRunOrderedControls(const AnalysisCourse& course) {
    std::vector<HomeRunTarget> controls;
    std::vector<HomeRunTarget> finishes;
    int place = 0;
    for (const auto& control : course.controls) {
        if (control.isFinish) {
            finishes.push_back({"finish", control.pixel, std::nullopt, std::nullopt, "finish"});
            continue;
        }
        ++place;
        controls.push_back({"control", control.pixel, control.label.value_or(place), std::nullopt,
                            "control:" + std::to_string(place)});
    }
    controls.insert(controls.end(), finishes.begin(), finishes.end());
    return controls;
}

std::vector<HomeRunTarget> homeRunLandmarks(std::span<const LandmarkAnchor> landmarks) {
    std::vector<HomeRunTarget> targets;
    for (const auto& landmark : landmarks) {
        if (landmark.enabled && landmark.planKind == LandmarkPlanKind::ownPlanned) {
            targets.push_back({"landmark", landmark.pixel, landmark.sequence, landmark.id,
                               "landmark:" + std::to_string(landmark.id)});
        }
    }
    // Landmarks with the same sequence number keep the order they were given in.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const auto& a, const auto& b) { return *a.n < *b.n; });
    return targets;
}

double homeRunCourseLengthPx(const AnalysisCourse& course) {
    const auto points = course.orderedPixels();
    double length = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        length += octileLength(points[i - 1], points[i]);
    }
    return length;
}

// A course of 2000 pixels over 5 km gives 2.5 metres per pixel. At 6 minutes per km that is 6 *
// 2.5 * 60 / 1000 = 0.9 seconds per pixel, and a view radius of 100 m becomes 40 pixels.
HomeRunDerived deriveHomeRun(double courseLengthPx, double distanceKm, double paceMinPerKm,
                             double viewRadiusM) {
    const double length = courseLengthPx > 1e-9 ? courseLengthPx : 1.0;
    HomeRunDerived derived;
    derived.klMPerPx = distanceKm * 1000.0 / length;
    // A zero scale would make the view radius infinite, which no result object can carry.
    derived.rpPx = derived.klMPerPx > 0.0 ? viewRadiusM / derived.klMPerPx : 0.0;
    derived.vpSecPerPx = paceMinPerKm * derived.klMPerPx * 60.0 / 1000.0;
    return derived;
}

HomeRunSession::HomeRunSession(const Clock& clock, const HomeRunDerived& derived,
                               std::vector<HomeRunTarget> landmarkTargets,
                               std::vector<HomeRunTarget> orderedTargets, const Pixel& startPixel,
                               double distanceKm, double paceMinPerKm, double viewRadiusM)
    : clock_(&clock),
      derived_(derived),
      landmarkTargets_(std::move(landmarkTargets)),
      orderedTargets_(std::move(orderedTargets)),
      startPixel_(startPixel),
      distanceKm_(distanceKm),
      paceMinPerKm_(paceMinPerKm),
      viewRadiusM_(viewRadiusM),
      startedAt_(clock.nowUtc()),
      startedMonotonic_(clock.monotonicNow()),
      position_(startPixel) {
    // The track starts with the start pixel at time 0, so the first move has a point to measure
    // its distance from.
    track_.push_back({startPixel_, 0.0});
    // The runner initially faces the first control. A course with only a finish leaves the
    // direction empty, and the runner then stands until setDirection gives one.
    const auto first = std::find_if(orderedTargets_.begin(), orderedTargets_.end(),
                                    [](const auto& t) { return t.kind == "control"; });
    if (first != orderedTargets_.end()) {
        const Pixel d = first->pixel - startPixel_;
        const double length = std::hypot(d.x, d.y);
        // A control on the start pixel gives no heading, and dividing by its distance would not
        // give a usable vector.
        if (length >= 1e-9) {
            direction_ = Pixel{d.x / length, d.y / length};
        }
    }
    // Comes last because the first leg copies the position and reads the elapsed time, both of
    // which must be set by now.
    openStageAt();
}

// Goes through now(), so while a passed target is being registered this is the time at which the
// runner reached it, not the clock's present.
double HomeRunSession::elapsedSec() const {
    return secondsOf(now() - startedMonotonic_);
}

// A zero pace or scale gives speed 0, which runPositionAt treats as standing still.
double HomeRunSession::pxPerSec() const {
    return derived_.vpSecPerPx > 1e-12 ? 1.0 / derived_.vpSecPerPx : 0.0;
}

bool HomeRunSession::isFound(const std::string& key) const {
    return std::find(foundKeys_.begin(), foundKeys_.end(), key) != foundKeys_.end();
}

int HomeRunSession::landmarksFound() const {
    return static_cast<int>(std::count_if(landmarkTargets_.begin(), landmarkTargets_.end(),
                                          [&](const auto& t) { return isFound(t.key); }));
}

// The open leg need not be the last entry, since landmark stages are added behind it already
// closed. The pointer refers into stages_, so it must not be kept across a push_back.
HomeRunStageStats* HomeRunSession::openStage() {
    for (auto it = stages_.rbegin(); it != stages_.rend(); ++it) {
        if (!it->endedAtSec) {
            return &*it;
        }
    }
    return nullptr;
}

// Starts the leg to the target at currentIndex_ from where the runner stands. Once the targets are
// used up no leg is opened, but the anchor is still renewed.
void HomeRunSession::openStageAt() {
    if (currentIndex_ < static_cast<int>(orderedTargets_.size())) {
        HomeRunStageStats stage;
        stage.target = orderedTargets_[currentIndex_];
        stage.startedAtSec = elapsedSec();
        stage.startPixel = position_;
        stages_.push_back(std::move(stage));
        // Needs the new stage in the list, because beginInterval writes to whichever stage is
        // open.
        beginInterval(mapMode_);
    }
    resetAnchor();
}

// Ends the running interval at the instant the new one starts, so a leg's intervals join without
// gaps or overlaps. Does nothing when no leg is open, as after the last target.
void HomeRunSession::beginInterval(HomeRunMapMode mode) {
    HomeRunStageStats* stage = openStage();
    if (!stage) {
        return;
    }
    const double at = elapsedSec();
    if (!stage->intervals.empty() && !stage->intervals.back().endSec) {
        stage->intervals.back().endSec = at;
    }
    stage->intervals.push_back({mode, at, std::nullopt});
}

// Time, place and mode are set together: flush books the span under the anchor's mode, and
// runPositionAt measures the run from its time and place. Call it only after flush, or the span
// since the old anchor is lost.
void HomeRunSession::resetAnchor() {
    anchorTime_ = now();
    anchorPixel_ = position_;
    anchorMode_ = mapMode_;
}

std::optional<Pixel> HomeRunSession::runPositionAt(Duration at) const {
    if (!moving_ || !direction_ || !(pxPerSec() > 0.0)) {
        return std::nullopt;
    }
    const double dt = secondsOf(at - anchorTime_.value_or(at));
    // Written as a negation so that a NaN is refused too. A missing anchor gives a span of 0 and
    // ends here as well.
    if (!(dt > 0.0)) {
        return std::nullopt;
    }
    const Pixel from = anchorPixel_.value_or(position_);
    const double run = pxPerSec() * dt;
    // Always from the anchor, so the position does not depend on how often the caller ticks.
    return Pixel{from.x + direction_->x * run, from.y + direction_->y * run};
}

// Leaves the anchor alone, so the time since then stays unbooked until flush. Repeated calls do
// not count distance twice, as each adds only the stretch from the last track point.
void HomeRunSession::moveToNow() {
    if (const std::optional<Pixel> next = runPositionAt(now())) {
        appendTrackPoint(*next, elapsedSec());
        position_ = *next;
    }
}

void HomeRunSession::appendTrackPoint(const Pixel& pixel, double tSec) {
    if (!track_.empty()) {
        HomeRunTrackPoint& last = track_.back();
        if (HomeRunStageStats* stage = openStage()) {
            // Added before the merge below, so a step that only replaces the last point still
            // counts towards the leg. It uses the octile measure, as shortestPx does, which keeps
            // the two comparable.
            stage->actualPx += octileLength(last.pixel, pixel);
        }
        // Points nearly equal in both place and time are merged to keep the track short. A runner
        // standing for longer than 0.05 seconds still gets a new point.
        if (std::fabs(pixel.x - last.pixel.x) <= 0.01 &&
            std::fabs(pixel.y - last.pixel.y) <= 0.01 && std::fabs(tSec - last.tSec) <= 0.05) {
            last = {pixel, tSec};
            return;
        }
    }
    track_.push_back({pixel, tSec});
}

// The runner is moved before the anchor is renewed; the other way round, the run since the old
// anchor would vanish. Callers flush before they change the mode, the direction or the open leg,
// so that the past is booked under the old values.
void HomeRunSession::flush() {
    moveToNow();
    const Duration current = now();
    const double span = secondsOf(current - anchorTime_.value_or(current));
    if (span > 0.0) {
        if (HomeRunStageStats* stage = openStage()) {
            switch (anchorMode_) {
                case HomeRunMapMode::hide:
                    stage->hideSec += span;
                    break;
                case HomeRunMapMode::show:
                    stage->showSec += span;
                    break;
                case HomeRunMapMode::peekRun:
                    stage->peekRunSec += span;
                    break;
            }
        }
    }
    resetAnchor();
}

std::optional<HomeRunTarget> HomeRunSession::tick(double hitRadiusPx) {
    if (mapMode_ == HomeRunMapMode::peekRun) {
        const Duration current = now();
        if (!peekPhaseStart_) {
            peekPhaseStart_ = current;
        } else {
            const double phase = peekVisible_ ? kPeekVisibleSec : kPeekHiddenSec;
            // At most one phase change happens per tick, and the new phase is timed from this
            // tick. A tick 9 seconds late therefore flips the view once rather than catching up on
            // the phases it missed.
            if (secondsOf(current - *peekPhaseStart_) >= phase) {
                peekVisible_ = !peekVisible_;
                peekPhaseStart_ = current;
            }
        }
    }
    return advance(hitRadiusPx);
}

std::optional<HomeRunTarget> HomeRunSession::advance(double hitRadiusPx) {
    // Zero, negative and NaN radii all move the runner without looking for targets.
    if (!(hitRadiusPx > 0.0)) {
        moveToNow();
        return std::nullopt;
    }
    // Must run before moveToNow, since it searches the stretch between the current position and
    // the present. It has already registered what it returns, so the hit is not registered again
    // here.
    if (const std::optional<HomeRunTarget> passed = targetPassedBy(hitRadiusPx)) {
        return passed;
    }
    moveToNow();
    const std::optional<HomeRunTarget> hit = targetWithin(position_, hitRadiusPx);
    if (hit) {
        registerHit(*hit);
    }
    return hit;
}

std::optional<HomeRunTarget> HomeRunSession::targetWithin(const Pixel& at,
                                                          double hitRadiusPx) const {
    const double r2 = hitRadiusPx * hitRadiusPx;
    // Only the target due next is tested, so running over a later control does not count. It also
    // goes before any landmark within reach.
    if (currentIndex_ < static_cast<int>(orderedTargets_.size())) {
        const HomeRunTarget& next = orderedTargets_[currentIndex_];
        if (!isFound(next.key) && squaredDistance(next.pixel, at) <= r2) {
            return next;
        }
    }
    for (const auto& landmark : landmarkTargets_) {
        if (!isFound(landmark.key) && squaredDistance(landmark.pixel, at) <= r2) {
            return landmark;
        }
    }
    return std::nullopt;
}

// Intersects the stretch still to be run with each candidate's circle. With the runner at (0, 0)
// heading along (1, 0), a target at (10, 3) and a radius of 5, b is -10, c is 84 and disc is 16,
// so the circle is entered 10 - 4 = 6 pixels ahead.
std::optional<HomeRunTarget> HomeRunSession::targetPassedBy(double hitRadiusPx) {
    const std::optional<Pixel> end = runPositionAt(now());
    if (!end) {
        return std::nullopt;
    }
    // Measured from position_, not from the anchor, as the earlier part of the run was covered by
    // previous steps.
    const double length = std::sqrt(squaredDistance(position_, *end));
    if (!(length > 0.0)) {
        return std::nullopt;
    }
    const Pixel along{(end->x - position_.x) / length, (end->y - position_.y) / length};
    // Where the run enters a target's circle, as a distance from the runner: the target due in
    // course order first, then the landmarks in sequence, the earliest entered winning.
    std::optional<HomeRunTarget> first;
    double firstAt = length;
    const auto consider = [&](const HomeRunTarget& target) {
        if (isFound(target.key)) {
            return;
        }
        const double fx = position_.x - target.pixel.x;
        const double fy = position_.y - target.pixel.y;
        const double b = fx * along.x + fy * along.y;
        const double c = fx * fx + fy * fy - hitRadiusPx * hitRadiusPx;
        const double disc = b * b - c;
        // The line misses the circle altogether, and the root below would be NaN.
        if (disc < 0.0) {
            return;
        }
        // Within reach from the start (a radius grown with a zoom), or entered ahead.
        const double enters = c <= 0.0 ? 0.0 : -b - std::sqrt(disc);
        // A negative distance is a circle behind the runner, and one above length is not reached
        // yet. The strict comparison leaves a tie with the target considered first.
        if (enters >= 0.0 && enters <= length && (!first || enters < firstAt)) {
            first = target;
            firstAt = enters;
        }
    };
    if (currentIndex_ < static_cast<int>(orderedTargets_.size())) {
        consider(orderedTargets_[currentIndex_]);
    }
    for (const auto& landmark : landmarkTargets_) {
        consider(landmark);
    }
    // The run ends within reach of the target it reached first: found where the runner stands,
    // as on every tick.
    if (!first || targetWithin(*end, hitRadiusPx) == first) {
        return std::nullopt;
    }
    // The runner reached it this long before now, and stands there from then on.
    const double before = (length - firstAt) / pxPerSec();
    // From this assignment until the reset, now() returns the moment of arrival, so the move, the
    // track point, the closed leg and the next leg's start all carry that time. Without the reset
    // the session's time would stand still.
    reachedAt_ = now() - Duration(std::llround(before * 1e6));
    moveToNow();
    registerHit(*first);
    reachedAt_.reset();
    return first;
}

// Books the run so far, records the target and stops the runner. The steps depend on their order:
// the old leg is closed before the index moves on, and the next leg is opened after the mode has
// changed.
void HomeRunSession::registerHit(const HomeRunTarget& target) {
    flush();
    foundKeys_.push_back(target.key);
    const double at = elapsedSec();
    const bool leg = target.kind != "landmark";
    if (!leg) {
        // A landmark gets a stage of zero length, and the leg under way stays open around it.
        HomeRunStageStats stage;
        stage.target = target;
        stage.startedAtSec = at;
        stage.endedAtSec = at;
        stage.startPixel = position_;
        stages_.push_back(std::move(stage));
    } else {
        if (HomeRunStageStats* stage = openStage(); stage && stage->target.key == target.key) {
            if (!stage->intervals.empty() && !stage->intervals.back().endSec) {
                stage->intervals.back().endSec = at;
            }
            stage->endedAtSec = at;
            // Measured to where the runner stands, which may be up to the hit radius from the
            // target's centre, so it has the same end point as actualPx.
            stage->shortestPx = octileLength(stage->startPixel, position_);
        }
        ++currentIndex_;
    }
    // A hit shows the map and stops the runner; the next leg is opened only now, so that it
    // starts with the map shown rather than with an empty interval of the old mode.
    mapMode_ = HomeRunMapMode::show;
    moving_ = false;
    peekVisible_ = true;
    peekPhaseStart_.reset();
    if (leg && currentIndex_ < static_cast<int>(orderedTargets_.size())) {
        openStageAt();
    } else {
        // After a landmark the same leg goes on with a map-shown interval. After the last target
        // no leg is open, and only the anchor is renewed.
        beginInterval(HomeRunMapMode::show);
        resetAnchor();
    }
}

// The run so far is finished on the old heading before the new one is stored; otherwise the whole
// stretch since the anchor would swing round to the new direction.
std::optional<HomeRunTarget> HomeRunSession::setDirection(const Pixel& vector, double hitRadiusPx) {
    std::optional<HomeRunTarget> hit = advance(hitRadiusPx);
    flush();
    const double length = std::hypot(vector.x, vector.y);
    // A vector of almost no length names no direction, so the old heading and motion stay.
    if (!(length >= 1e-9)) {
        return hit;
    }
    direction_ = Pixel{vector.x / length, vector.y / length};
    // With the map shown the heading is only remembered, and the runner sets off when the map is
    // hidden. This is also the case when advance has just registered a hit.
    if (mapMode_ == HomeRunMapMode::hide || mapMode_ == HomeRunMapMode::peekRun) {
        moving_ = true;
        resetAnchor();
    }
    return hit;
}

std::optional<HomeRunTarget> HomeRunSession::hideMap(double hitRadiusPx) {
    std::optional<HomeRunTarget> hit = advance(hitRadiusPx);
    flush();
    // Overrides the shown map that a hit in advance leaves behind, so the runner goes straight on
    // to the next target. Without a direction the map is hidden but the runner stands.
    mapMode_ = HomeRunMapMode::hide;
    moving_ = direction_.has_value();
    beginInterval(mapMode_);
    resetAnchor();
    return hit;
}

std::optional<HomeRunTarget> HomeRunSession::showMap(double hitRadiusPx) {
    std::optional<HomeRunTarget> hit = advance(hitRadiusPx);
    flush();
    mapMode_ = HomeRunMapMode::show;
    moving_ = false;
    beginInterval(mapMode_);
    resetAnchor();
    return hit;
}

std::optional<HomeRunTarget> HomeRunSession::togglePeekRun(double hitRadiusPx) {
    std::optional<HomeRunTarget> hit = advance(hitRadiusPx);
    flush();
    // Tested after advance, so a hit made by this very call has already shown the map, and the
    // toggle then leaves it shown.
    if (mapMode_ == HomeRunMapMode::peekRun) {
        mapMode_ = HomeRunMapMode::hide;
        peekVisible_ = true;
        peekPhaseStart_.reset();
    } else if (mapMode_ == HomeRunMapMode::hide) {
        mapMode_ = HomeRunMapMode::peekRun;
        peekVisible_ = true;
        peekPhaseStart_ = now();
    }
    // With the map shown the runner stands, whatever asked for the toggle.
    moving_ = mapMode_ != HomeRunMapMode::show && direction_.has_value();
    beginInterval(mapMode_);
    resetAnchor();
    return hit;
}

bool HomeRunSession::fogVisible() const {
    return mapMode_ == HomeRunMapMode::hide ||
           (mapMode_ == HomeRunMapMode::peekRun && !peekVisible_);
}

double HomeRunSession::fogHeadingRad() const {
    return direction_ ? std::atan2(direction_->y, direction_->x) : -std::numbers::pi / 2;
}

// Changes the session before reporting: a target reached by now is registered, appearing here only
// through the payload, and the open leg's seconds are brought up to date. That leg is written with
// a null end and a duration of 0.
Json HomeRunSession::sessionPayload(double hitRadiusPx) {
    advance(hitRadiusPx);
    flush();
    Json out = Json::object();
    out["distanceKm"] = distanceKm_;
    out["paceMinPerKm"] = paceMinPerKm_;
    out["viewRadiusM"] = viewRadiusM_;
    out["klMPerPx"] = derived_.klMPerPx;
    out["rpPx"] = derived_.rpPx;
    out["vpSecPerPx"] = derived_.vpSecPerPx;
    out["elapsedSec"] = elapsedSec();
    out["landmarksTotal"] = landmarkTargets_.size();
    out["landmarksFound"] = landmarksFound();
    Json keys = Json::array();
    for (const auto& key : foundKeys_) {
        keys.push_back(key);
    }
    out["foundKeys"] = std::move(keys);
    Json track = Json::array();
    for (const auto& point : track_) {
        track.push_back(point.toJson());
    }
    out["track"] = std::move(track);
    Json stages = Json::array();
    for (const auto& stage : stages_) {
        stages.push_back(stage.toJson(derived_.klMPerPx));
    }
    out["stages"] = std::move(stages);
    return out;
}

}  // namespace korvalt
