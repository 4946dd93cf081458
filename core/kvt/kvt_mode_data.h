#pragma once

#include <optional>
#include <vector>

#include "base/json.h"
#include "base/json_lazy_lists.h"
#include "base/time.h"
#include "core/models/pixel_track.h"
#include "core/models/pixel_track_source.h"

namespace korvalt {

class CourseParamsState;

// The pixel track of one work mode as a saved session stores it.
struct KvtTrack {
    PixelTrackSource source = PixelTrackSource::manualB;
    std::vector<PixelTrackPoint> points{};

    // The stored form of "no track": a hand-drawn track without points.
    static KvtTrack empty() { return {}; }
    bool operator==(const KvtTrack& other) const;

    // {"source", "points": [{"x", "y", "tSec"}, ...]}; with `lazy`, the points are a list of it
    // (JsonLazyLists), made from this track as they are written.
    Json toJson(JsonLazyLists* lazy = nullptr) const;
    // A missing or unknown source reads as manualB, missing points as none. TypeError for a
    // mistyped key or a point without a number under "x", "y" or "tSec".
    static KvtTrack fromJson(const Json& json);
    // One point of "points". TypeError as above.
    static PixelTrackPoint pointFromJson(const Json& json);
};

// The timing of one control: its label, time from the start and route stretch of its leg.
struct KvtKpParam {
    std::optional<int> number{};
    std::optional<Duration> at{};
    // Percent by which the run leg is longer than its straight line.
    double lpPercent = 20.0;

    bool operator==(const KvtKpParam&) const = default;

    Json toJson() const;
    static KvtKpParam fromJson(const Json& json);
};

// The course timing of one work mode.
struct KvtParams {
    double distanceKm = 5.0;
    // Time of day of the start.
    std::optional<Duration> startClock{};
    // Finish time from the start.
    std::optional<Duration> finishAt{};
    // Route stretch of the last leg, percent.
    double finishLp = 20.0;
    std::vector<KvtKpParam> controls{};

    bool operator==(const KvtParams&) const = default;

    // Durations are written as seconds with millisecond resolution; "controls" always appears.
    Json toJson() const;
    // Missing keys take the defaults above. TypeError for a mistyped key, a control that is not
    // an object, or seconds too large for a duration.
    static KvtParams fromJson(const Json& json);

    // The state's timing, one control per slot.
    static KvtParams fromState(const CourseParamsState& state);
    // Overwrites the state's timing; its slots become exactly as many as `controls` (extra ones
    // dropped from the end, missing ones appended) and each takes the stored number, time and
    // route stretch.
    void applyTo(CourseParamsState& state) const;
};

// The course timing and the pixel track of one work mode.
struct KvtModeData {
    KvtParams params{};
    KvtTrack track{};

    bool operator==(const KvtModeData&) const = default;

    // With `lazy`, as KvtTrack::toJson.
    Json toJson(JsonLazyLists* lazy = nullptr) const;
    // A missing "params" or "track" reads as from an empty object.
    static KvtModeData fromJson(const Json& json);
};

}  // namespace korvalt
