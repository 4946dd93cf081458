#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "base/json.h"
#include "core/geo/pixel.h"
#include "core/models/analysis_models.h"

namespace korvalt {

// What the marking parameter sheet returns.
struct MarkingParams {
    double distanceKm = 0.0;
    double viewRadiusM = 0.0;
};

// Scales fixed when the run starts.
struct MarkingDerived {
    double trackLengthPx = 1.0;
    double klMPerPx = 0.0;
    double rpPx = 0.0;
};

// One stop of the runner: a control or the finish, projected onto the planned track.
struct MarkingTarget {
    // "control" or "finish".
    std::string kind;
    Pixel pixel;
    // Arc length along the track of the sample nearest to `pixel`.
    double s = 0.0;
    // The control's label, else its running number; none for the finish.
    std::optional<int> number;
};

struct MarkingMark {
    std::string kind;
    std::optional<int> number;
    Pixel truePixel;
    Pixel markedPixel;
    double deltaPx = 0.0;
    double deltaM = 0.0;
    // The stop in the session's `targets` this mark belongs to: stops are told apart by their
    // place, since two controls may carry the same code.
    int targetIndex = 0;
};

enum class MarkingLocomotion { run, stopped };
enum class MarkingStopView { fogSemicircle, fullMapNoMe };

template <>
struct EnumTraits<MarkingLocomotion> {
    static constexpr std::string_view typeName = "MarkingLocomotion";
    static constexpr std::array<std::string_view, 2> names{"run", "stopped"};
};

template <>
struct EnumTraits<MarkingStopView> {
    static constexpr std::string_view typeName = "MarkingStopView";
    static constexpr std::array<std::string_view, 2> names{"fogSemicircle", "fullMapNoMe"};
};

// The runner's point on the track and its unit heading.
struct TrackPose {
    double dirX = 1.0;
    double dirY = 0.0;
    Pixel point;
};

// One target per control and one for the finish, sorted by arc length along the track.
std::vector<MarkingTarget> buildMarkingTargets(const AnalysisCourse& course,
                                               const std::vector<Pixel>& track);
// The arc length of the track sample nearest to `pixel`, sampling each segment at least every
// 4 px of octile length; 0 for fewer than 2 track points.
double projectTargetS(const std::vector<Pixel>& track, const Pixel& pixel);
double polylineOctileLength(const std::vector<Pixel>& points);
MarkingDerived deriveMarking(double distanceKm, double trackLengthPx, double viewRadiusM);
// None for fewer than 2 track points.
std::optional<TrackPose> pointOnTrackAt(const std::vector<Pixel>& track, double s);

// Cubes CP16 and CP18: a runner follows the planned track at the session pace and stops at each
// control and the finish, where the user marks where it stands. The caller ticks it every 100 ms.
class MarkingSession {
  public:
    static constexpr double kReachTolerancePx = 12.0;
    static constexpr double kTickSec = 0.1;

    MarkingSession(const MarkingDerived& derived, bool showTrackLine,
                   std::vector<MarkingTarget> targets, std::vector<Pixel> track);

    const std::vector<Pixel>& track() const { return track_; }
    const std::vector<MarkingTarget>& targets() const { return targets_; }
    const MarkingDerived& derived() const { return derived_; }
    bool showTrackLine() const { return showTrackLine_; }
    double s() const { return s_; }
    bool moving() const { return moving_; }
    MarkingLocomotion locomotion() const { return locomotion_; }
    MarkingStopView stopView() const { return stopView_; }
    std::optional<int> awaitingIndex() const { return awaitingIndex_; }

    bool canAdvanceS() const;
    // Every stop is marked and one of them is the finish.
    bool isComplete() const;
    // Runs 0.1 s at the given pace; true when the runner has just stopped at a target.
    bool tick(double paceMinPerKm);
    void setMoving(bool value);
    void toggleStopView();
    // None when no stop awaits its mark or it already has one.
    std::optional<MarkingMark> placeMark(const Pixel& pixel);
    std::vector<MarkingMark> visibleMarks() const { return marks_; }

    // The runner is drawn unless it is stopped and the whole map is shown instead.
    bool runnerVisible() const;
    // In CP16 the marks hide while the runner is on the move under the fog view.
    bool marksHidden() const;

    // {"klMPerPx", "trackLengthPx", "s", "marks": [{"kind", "number", "deltaPx", "deltaM",
    // "true": {"x", "y"}, "marked": {"x", "y"}}]}.
    Json toLogJson() const;

  private:
    MarkingDerived derived_;
    bool showTrackLine_;
    std::vector<MarkingTarget> targets_;
    std::vector<Pixel> track_;
    std::vector<bool> marked_;
    double s_ = 0.0;
    bool moving_ = false;
    MarkingLocomotion locomotion_ = MarkingLocomotion::run;
    MarkingStopView stopView_ = MarkingStopView::fogSemicircle;
    std::optional<int> awaitingIndex_;
    std::vector<MarkingMark> marks_;
};

}  // namespace korvalt
