#pragma once

#include <optional>
#include <string>
#include <vector>

#include "activity_files/models/activity_device_metadata.h"
#include "activity_files/models/activity_event.h"
#include "activity_files/models/activity_summary.h"
#include "activity_files/models/channel.h"
#include "activity_files/models/geo_point.h"
#include "activity_files/models/gpx_extension_node.h"
#include "activity_files/models/gpx_route.h"
#include "activity_files/models/lap.h"
#include "activity_files/models/sport.h"
#include "base/json.h"
#include "base/time.h"

namespace korvalt {

// Everything a reader took from one activity file. A plain value: build it with designated
// initialisers, every member has its default.
struct RawActivity {
    std::vector<GeoPoint> points{};  // file order, not sorted
    ChannelMap channels{};
    std::vector<Lap> laps{};
    std::vector<WorkoutSet> sets{};
    std::vector<ActivityEvent> events{};
    std::vector<SwimLength> lengths{};
    Sport sport = Sport::unknown;
    std::optional<std::string> creator{};
    std::optional<ActivityDeviceMetadata> device{};
    std::optional<ActivitySummary> summary{};
    std::vector<ActivitySummary> additionalSessions{};
    std::vector<RawActivity> additionalTracks{};
    std::optional<std::string> gpxMetadataName{};
    std::optional<std::string> gpxMetadataDescription{};
    std::vector<GpxExtensionNode> gpxMetadataExtensions{};
    std::optional<std::string> gpxTrackName{};
    std::optional<std::string> gpxTrackDescription{};
    std::optional<std::string> gpxTrackType{};
    std::vector<GpxExtensionNode> gpxTrackExtensions{};
    // For a GPX track of several non-empty segments: the index in `points` of each one's first
    // point; empty otherwise.
    std::vector<int> gpxTrackSegments{};
    std::vector<GeoPoint> gpxWaypoints{};
    std::vector<GpxRoute> gpxRoutes{};
    std::optional<std::string> tcxNotes{};
    std::optional<std::string> tcxAuthor{};
    // Free metadata a reader collects, as a JSON object (empty when there is none).
    Json metadata = Json::object();

    // The time of the first point, which is not the earliest one when points are out of order.
    std::optional<Instant> startTime() const;

    RawActivity copyWith(std::vector<RawActivity> newAdditionalTracks) const;

    friend bool operator==(const RawActivity&, const RawActivity&) = default;
};

}  // namespace korvalt
