/*
 * Decides whether a GPS session is complete and closes one that was left without a finish, using
 * its track. Closing first fixes the finish time, since that time decides which control slots
 * survive; the number kept then trims the slots, the map marks and the analysis course alike, so
 * the three stay in step. Start and finish marks are filled in afterwards from the ends of the
 * track. The track length check comes before any change, so a refused call leaves its arguments
 * untouched.
 */
#include "core/geo/gps_session_close.h"

#include <chrono>

namespace korvalt {

const GpsDesktopCloseResult GpsDesktopCloseResult::notClosed{};

bool isGpsSessionLogicallyComplete(std::optional<Duration> finishAt, bool trackFrozen,
                                   bool hasGpsAnchors) {
    if (!hasGpsAnchors || !finishAt || *finishAt < Duration{1}) {
        return false;
    }
    return trackFrozen;
}

GpsDesktopCloseResult closeUnfinishedGpsSession(AnalysisCourse& course, CourseState& courseState,
                                                CourseParamsState& params,
                                                std::optional<Instant> t0,
                                                std::span<const TrackPoint> track,
                                                double stretchLp) {
    if (track.size() < 2) {
        return GpsDesktopCloseResult::notClosed;
    }
    const TrackPoint& first = track.front();
    const TrackPoint& last = track.back();
    const Instant origin = t0.value_or(first.t);

    Duration finish = last.t - origin;
    // A `t0` at or after the last fix would give a finish of zero or less; one second keeps it
    // positive, and slots are then checked against that second.
    if (finish <= Duration::zero()) {
        finish = std::chrono::seconds{1};
    }
    params.finishAt = finish;

    // Controls are kept only up to the first one that was not reached in time: a later slot
    // with a valid time cannot be trusted once the sequence is broken.
    std::size_t kept = 0;
    while (kept < params.slots.size()) {
        const auto& at = params.slots[kept].at;
        // With a finish at 40 min and slots at 10, 20, none and 30 min, two are kept and two
        // removed, although 30 min is in range. A time equal to the finish is kept.
        if (!at || *at <= Duration::zero() || *at > finish) {
            break;
        }
        ++kept;
    }
    const int removed = static_cast<int>(params.slots.size() - kept);
    params.slots.resize(kept);

    if (courseState.controls.size() > kept) {
        std::vector<ControlEntity> controls;
        controls.reserve(kept);
        for (std::size_t i = 0; i < kept; ++i) {
            const ControlEntity& old = courseState.controls[i];
            // Numbers restart from 1 in list order, and only the fields copied below carry over
            // from the old mark.
            ControlEntity fresh(static_cast<int>(i) + 1, Pixel{});
            fresh.gps = old.gps;
            fresh.pixel = old.pixel;
            fresh.kpNumber = old.kpNumber;
            fresh.punchAt = old.punchAt;
            fresh.labelAngleRad = old.labelAngleRad;
            controls.push_back(fresh);
        }
        courseState.controls = std::move(controls);
    }

    std::optional<AnalysisControl> oldFinish;
    // Copied by value, because the list of controls is replaced below while the old finish is
    // still needed.
    if (const AnalysisControl* f = course.finish()) {
        oldFinish = *f;
    }
    std::vector<AnalysisControl> entries;
    for (const auto& c : course.controls) {
        // Only ordinary controls count towards `kept`; the finish is added after them, so three
        // kept controls give up to four entries.
        if (entries.size() >= kept) {
            break;
        }
        if (!c.isFinish) {
            entries.push_back(c);
        }
    }
    if (oldFinish) {
        entries.push_back(*oldFinish);
    } else if (courseState.finish && courseState.finish->pixel) {
        AnalysisControl f;
        f.pixel = *courseState.finish->pixel;
        f.lpPercent = stretchLp;
        f.isFinish = true;
        entries.push_back(f);
    }
    course.controls = std::move(entries);

    params.syncControlCount(static_cast<int>(kept), stretchLp);

    bool changed = false;
    if (!courseState.start) {
        MapEntity start;
        start.gps = first.gps();
        start.pixel = course.start;
        courseState.start = start;
        changed = true;
    } else if (!courseState.start->gps.isPlausible()) {
        // Only the position is filled in; the rest of an existing mark stays as it was.
        courseState.start->gps = first.gps();
        changed = true;
    }

    if (!courseState.finish) {
        MapEntity f;
        f.gps = last.gps();
        if (oldFinish) {
            f.pixel = oldFinish->pixel;
        } else if (const AnalysisControl* current = course.finish()) {
            f.pixel = current->pixel;
        }
        courseState.finish = f;
        changed = true;
    } else if (!courseState.finish->gps.isPlausible()) {
        courseState.finish->gps = last.gps();
        changed = true;
    }

    // The start mark can be dereferenced here because the step above creates one when it is
    // missing.
    if (!course.start && courseState.start->pixel) {
        course.start = courseState.start->pixel;
    }

    applyParamsToAnalysisCourse(course, params);

    GpsDesktopCloseResult result;
    const double km = gpsPathLengthM(track) / 1000.0;
    // A track that never moves has length 0; the course length then keeps its earlier value and
    // the result reports none.
    if (km > 0.0) {
        params.distanceKm = km;
        result.distanceKm = km;
    }
    result.closed = true;
    result.removedControls = removed;
    result.startFinishChanged = changed;
    result.finishAt = finish;
    return result;
}

}  // namespace korvalt
