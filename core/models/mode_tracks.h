#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "base/time.h"
#include "core/geo/pixel.h"
#include "core/models/analysis_models.h"
#include "core/models/pixel_track.h"
#include "core/models/work_mode.h"

namespace korvalt {

// One pixel track, or none, per work mode; both modes are always present as keys.
class ModeTrackBag {
  public:
    class NonEmptyRange;

    // Both modes with no track.
    ModeTrackBag() = default;

    // The entry of the mode; assign to it to replace the track.
    std::optional<PixelTrack>& operator[](WorkMode mode) { return tracks_[index(mode)]; }
    const std::optional<PixelTrack>& operator[](WorkMode mode) const {
        return tracks_[index(mode)];
    }

    // Both entries none; the keys stay.
    void clearAll();
    // The gpsFact track exists and has at least one point.
    bool hasGps() const;
    // The (mode, track) pairs whose track exists and has points, mapPlan first. The range reads
    // the bag on every pass, so it always shows the bag as it is when walked.
    NonEmptyRange nonEmpty() const;

  private:
    static std::size_t index(WorkMode mode) { return static_cast<std::size_t>(mode); }

    std::array<std::optional<PixelTrack>, kWorkModes.size()> tracks_;
};

class ModeTrackBag::NonEmptyRange {
  public:
    using value_type = std::pair<WorkMode, const PixelTrack&>;

    class iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = NonEmptyRange::value_type;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        value_type operator*() const { return {kWorkModes[i_], *(*bag_)[kWorkModes[i_]]}; }
        iterator& operator++() {
            ++i_;
            skipEmpty();
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(const iterator& other) const { return i_ == other.i_; }

      private:
        friend class NonEmptyRange;
        iterator(const ModeTrackBag* bag, std::size_t i) : bag_(bag), i_(i) { skipEmpty(); }
        void skipEmpty() {
            while (i_ < kWorkModes.size()) {
                const auto& track = (*bag_)[kWorkModes[i_]];
                if (track.has_value() && !track->points.empty()) {
                    return;
                }
                ++i_;
            }
        }

        const ModeTrackBag* bag_ = nullptr;
        std::size_t i_ = kWorkModes.size();
    };

    iterator begin() const { return {bag_, 0}; }
    iterator end() const { return {bag_, kWorkModes.size()}; }

  private:
    friend class ModeTrackBag;
    explicit NonEmptyRange(const ModeTrackBag* bag) : bag_(bag) {}

    const ModeTrackBag* bag_;
};

// ---- Routes drawn on the map, leg by leg ------------------------------------------------------
//
// Leg i runs from ordered pixel i of the course (its from point) to ordered pixel i + 1 (its
// target, control i). A leg index is valid when control i exists and so does its from point.
// Times are seconds from the start of the run; a leg start or target end given as a duration
// counts in whole milliseconds, and a target end only when positive. Operations never change a
// track in place: they return the new one.

// The base track of a mode before its first edit: the start pixel at 0 s.
PixelTrack startOnlyTrack(PixelTrackSource source, const Pixel& start);

// Adds `tip` as the next bend of the leg's open path; the bends are timed one millisecond apart
// from the leg start. A leg that is a generated grid walk is dropped first, so the new bend
// starts a hand-drawn path from the from point. Writes the leg's route stretch into
// `course.controls[legIndex].lpPercent`. An invalid index returns `track`.
PixelTrack pathInsertTip(const PixelTrack& track, int legIndex, AnalysisCourse& course,
                         Duration legStart, PixelTrackSource source,
                         std::optional<Duration> targetEnd, const Pixel& tip);

// Removes the last bend of the leg's open path and writes the route stretch. None for an
// invalid index or a leg with no bend.
std::optional<PixelTrack> pathUndoBend(const PixelTrack& track, int legIndex,
                                       AnalysisCourse& course, Duration legStart,
                                       PixelTrackSource source, std::optional<Duration> targetEnd);

// Closes the leg's path at its target and spreads the leg's time over it in proportion to
// octile length (one millisecond steps when the target end is missing or not after the leg
// start). Writes the route stretch. An invalid index returns `track`.
PixelTrack pathCloseToTarget(const PixelTrack& track, int legIndex, AnalysisCourse& course,
                             Duration legStart, PixelTrackSource source,
                             std::optional<Duration> targetEnd);

// Nothing has been drawn on the leg within its time window: true as well for an invalid index,
// a leg without time, or no track. Points that only join the from point to the target count as
// drawn.
bool isLegPathEmpty(int legIndex, const AnalysisCourse& course, const AnalysisMetrics& metrics,
                    const std::optional<PixelTrack>& track);

// Sum of the leg minutes before `legIndex`, in seconds.
double legStartSec(const AnalysisMetrics& metrics, int legIndex);
// legStartSec plus the leg's own time; 0 for an index outside the legs.
double legEndSec(const AnalysisMetrics& metrics, int legIndex);

// The points timed within [fromSec, toSec], widened by 1e-6 s, in track order.
std::vector<PixelTrackPoint> sliceLegPoints(const PixelTrack& track, double fromSec, double toSec);

// The points that currently form a leg: from the leg start on, up to the target end when given,
// stopping before a point at a later control and after a point (not the first) at the target.
std::vector<PixelTrackPoint> sliceThisLegPoints(std::span<const Pixel> laterControls,
                                                const Pixel& target,
                                                std::optional<double> targetEndSec,
                                                const PixelTrack& track, double legStartSec);

// Rebuilds the track so that each control is reached at its cumulative time from the metrics'
// leg minutes: the points inside each leg's window are retimed towards the control, and a leg
// without points becomes the straight leg. Points after the last timed leg are dropped. Legs
// beyond the course's controls are ignored.
PixelTrack retimeTrackFromLeg(const AnalysisCourse& course, const AnalysisMetrics& metrics,
                              const PixelTrack& track);

// The points timed up to `maxSec` + 1e-6 s; all of them when there is no maximum.
std::vector<PixelTrackPoint> clipTrackToMaxSec(std::span<const PixelTrackPoint> points,
                                               std::optional<double> maxSec);

// Seconds to the end of the leading run of controls with a leg time of at least 1 ms; none
// without a start or when the first control has no such time.
std::optional<double> maxTimedTrackSec(const AnalysisCourse& course);

// `track` with leg `legIndex` replaced by a random grid walk that spends the leg's extra length
// and is timed over its minutes (on the start-only track when there is none). The route stretch
// is not written. An index outside the metrics' or the course's legs, or a leg end that is not
// finite or lies beyond 1e9 px, returns the track unchanged. The first form seeds a fresh
// generator from the system; the second draws from `random`.
PixelTrack generateBrownianLegTrack(const std::optional<PixelTrack>& track, int legIndex,
                                    const AnalysisCourse& course, const AnalysisMetrics& metrics,
                                    PixelTrackSource source);
PixelTrack generateBrownianLegTrack(const std::optional<PixelTrack>& track, int legIndex,
                                    const AnalysisCourse& course, const AnalysisMetrics& metrics,
                                    PixelTrackSource source, std::mt19937& random);

}  // namespace korvalt
