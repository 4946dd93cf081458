#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "base/json.h"
#include "base/seams/clock.h"
#include "base/time.h"
#include "core/geo/pixel.h"
#include "core/models/analysis_models.h"
#include "core/models/landmark_anchor.h"

namespace korvalt {

// What the home-run parameter sheet returns.
struct HomeRunParamsResult {
    double distanceKm = 0.0;
    double viewRadiusM = 0.0;
};

// Scales fixed when the run starts.
struct HomeRunDerived {
    double klMPerPx = 0.0;    // metres per image pixel
    double rpPx = 0.0;        // view radius in image pixels
    double vpSecPerPx = 0.0;  // seconds the runner needs per image pixel
};

enum class HomeRunMapMode { show, hide, peekRun };

template <>
struct EnumTraits<HomeRunMapMode> {
    static constexpr std::string_view typeName = "HomeRunMapMode";
    static constexpr std::array<std::string_view, 3> names{"show", "hide", "peekRun"};
};

struct HomeRunTarget {
    // "control", "finish" or "landmark".
    std::string kind;
    Pixel pixel;
    // The control's shown number (label, else running number) or the landmark's sequence.
    std::optional<int> n;
    // A landmark's id.
    std::optional<int> id;
    // "finish", "control:" and the control's place among the non-finish controls (so repeated
    // control codes stay apart), or "landmark:" and the id.
    std::string key;

    // {"kind", "x", "y", "n" and "id" when present}.
    Json toJson() const;
    bool operator==(const HomeRunTarget&) const = default;
};

struct HomeRunTrackPoint {
    Pixel pixel;
    double tSec = 0.0;

    Json toJson() const;
};

struct HomeRunModeInterval {
    HomeRunMapMode mode = HomeRunMapMode::show;
    double startSec = 0.0;
    std::optional<double> endSec;
};

// One leg, or one landmark pick-up (closed at once).
struct HomeRunStageStats {
    HomeRunTarget target;
    double startedAtSec = 0.0;
    std::optional<double> endedAtSec;
    Pixel startPixel;
    double hideSec = 0.0;
    double showSec = 0.0;
    double peekRunSec = 0.0;
    double shortestPx = 0.0;
    double actualPx = 0.0;
    std::vector<HomeRunModeInterval> intervals;

    // 0 while open, never below 0.
    double durationSec() const;
    // {"target", "startedAtSec", "endedAtSec", "durationSec", "hideSec", "showSec",
    // "peekRunSec", "shortestPx", "actualPx", "shortestM", "actualM", "psychoPct": {"q1", "mid",
    // "q3"} each {"hide", "show", "peekRun"} as percentages of that part of the leg}.
    Json toJson(double klMPerPx) const;
};

// The controls in course order, then the finish.
std::vector<HomeRunTarget> homeRunOrderedControls(const AnalysisCourse& course);
// Enabled, planned landmarks by sequence.
std::vector<HomeRunTarget> homeRunLandmarks(std::span<const LandmarkAnchor> landmarks);
// The octile length through start, controls and finish; 0 for fewer than 2 points.
double homeRunCourseLengthPx(const AnalysisCourse& course);
// A course length not above 1e-9 counts as 1 pixel.
HomeRunDerived deriveHomeRun(double courseLengthPx, double distanceKm, double paceMinPerKm,
                             double viewRadiusM);

// Cube CP12: the user steers a runner from the start; it runs straight at the session pace while
// the map is hidden or peeked at and stands while the map is shown. Controls are reached in
// course order, landmarks in any. The session owns no timer: the caller ticks it. Every span of
// time comes from the monotonic clock; only `startedAt` is a UTC stamp.
class HomeRunSession {
  public:
    static constexpr double kPeekVisibleSec = 2.0;
    static constexpr double kPeekHiddenSec = 5.0;

    // The clock must outlive the session.
    HomeRunSession(const Clock& clock, const HomeRunDerived& derived,
                   std::vector<HomeRunTarget> landmarkTargets,
                   std::vector<HomeRunTarget> orderedTargets, const Pixel& startPixel,
                   double distanceKm, double paceMinPerKm, double viewRadiusM);

    // Every call below that moves the runner first brings it to the present, with the radius of
    // a course marker in image pixels: a target it reached on the way (the caller late, the
    // window busy elsewhere) is registered where and when the runner entered its circle, one it
    // stands within reach of where it now stands, and that target is returned. A radius of 0
    // only moves it.

    // Brings the runner to the present (and the peek phase) and returns the target reached.
    std::optional<HomeRunTarget> tick(double hitRadiusPx);
    // After the target reached, if any, the command applies as asked.
    std::optional<HomeRunTarget> setDirection(const Pixel& vector, double hitRadiusPx);
    std::optional<HomeRunTarget> hideMap(double hitRadiusPx);
    std::optional<HomeRunTarget> showMap(double hitRadiusPx);
    std::optional<HomeRunTarget> togglePeekRun(double hitRadiusPx);

    double elapsedSec() const;
    double pxPerSec() const;
    int landmarksFound() const;
    // After bringing the runner to the present (as above): {"distanceKm", "paceMinPerKm",
    // "viewRadiusM", "klMPerPx", "rpPx", "vpSecPerPx", "elapsedSec", "landmarksTotal",
    // "landmarksFound", "foundKeys", "track", "stages"}.
    Json sessionPayload(double hitRadiusPx);

    const HomeRunDerived& derived() const { return derived_; }
    const Pixel& startPixel() const { return startPixel_; }
    Instant startedAt() const { return startedAt_; }
    const std::vector<HomeRunTarget>& orderedTargets() const { return orderedTargets_; }
    const std::vector<HomeRunTarget>& landmarkTargets() const { return landmarkTargets_; }
    const Pixel& position() const { return position_; }
    const std::optional<Pixel>& direction() const { return direction_; }
    HomeRunMapMode mapMode() const { return mapMode_; }
    bool moving() const { return moving_; }
    int currentIndex() const { return currentIndex_; }
    const std::vector<std::string>& foundKeys() const { return foundKeys_; }
    const std::vector<HomeRunTrackPoint>& track() const { return track_; }
    const std::vector<HomeRunStageStats>& stages() const { return stages_; }
    bool peekVisible() const { return peekVisible_; }

    // The fog view covers the map while it is hidden, or peeked at in its hidden phase.
    bool fogVisible() const;
    // The runner's heading in image radians; straight up without a direction.
    double fogHeadingRad() const;

  private:
    // The clock's present; while a target the runner went through between two ticks is
    // registered, the moment the runner reached it.
    Duration now() const { return reachedAt_.value_or(clock_->monotonicNow()); }
    bool isFound(const std::string& key) const;
    HomeRunStageStats* openStage();
    void openStageAt();
    void beginInterval(HomeRunMapMode mode);
    void resetAnchor();
    // Where the run since the anchor puts the runner at `at`; none while it stands.
    std::optional<Pixel> runPositionAt(Duration at) const;
    // Moves the runner to the present unchecked; flushing the motion, and registering a hit,
    // use it once the step below has looked for targets.
    void moveToNow();
    // The one step that brings the runner to the present: the target it went through since the
    // anchor, else the one within reach where it stands, registered and returned. None with a
    // radius of 0.
    std::optional<HomeRunTarget> advance(double hitRadiusPx);
    // The target due in course order, else the first landmark not yet found, within the radius
    // of `at`.
    std::optional<HomeRunTarget> targetWithin(const Pixel& at, double hitRadiusPx) const;
    // A step that comes late (the window busy elsewhere) may carry the runner right through a
    // target's circle. The runner then reached the target on the way: the first it entered (or
    // stood within at the start, a radius grown with a zoom) is registered there, at the moment
    // the runner entered its circle, and returned. None when the run to now passes none, or
    // ends within reach of the one it reached first (found where the runner stands).
    std::optional<HomeRunTarget> targetPassedBy(double hitRadiusPx);
    void appendTrackPoint(const Pixel& pixel, double tSec);
    void flush();
    void registerHit(const HomeRunTarget& target);

    const Clock* clock_;
    HomeRunDerived derived_;
    std::vector<HomeRunTarget> landmarkTargets_;
    std::vector<HomeRunTarget> orderedTargets_;
    Pixel startPixel_;
    double distanceKm_;
    double paceMinPerKm_;
    double viewRadiusM_;
    Instant startedAt_;
    Duration startedMonotonic_;

    Pixel position_;
    std::optional<Pixel> direction_;
    HomeRunMapMode mapMode_ = HomeRunMapMode::show;
    bool moving_ = false;
    int currentIndex_ = 0;
    std::vector<std::string> foundKeys_;
    std::vector<HomeRunTrackPoint> track_;
    std::vector<HomeRunStageStats> stages_;

    std::optional<Duration> anchorTime_;
    std::optional<Pixel> anchorPixel_;
    HomeRunMapMode anchorMode_ = HomeRunMapMode::show;

    bool peekVisible_ = true;
    std::optional<Duration> peekPhaseStart_;

    std::optional<Duration> reachedAt_;
};

}  // namespace korvalt
