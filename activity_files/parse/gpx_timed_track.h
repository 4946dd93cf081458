#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "activity_files/models/channel.h"
#include "activity_files/models/sport.h"
#include "base/time.h"

namespace korvalt {

// What an import into metric series takes from a GPX document, by column: the timed points of
// its first track with their elevations and the values of a few channels, and the sport. Read in
// one pass over the text like GpxParser reads it, with no point object, no warning and nothing
// else of the document kept: a long file costs its columns and no more.
struct GpxTimedTrack {
    // The messages of the error diagnostics GpxParser gives the same text (broken markup); the
    // rest is empty then.
    std::vector<std::string> errors;
    // The points of the first track that have coordinates, timed or not: RawActivity::points.
    std::size_t pointCount = 0;
    // The points among them whose time reads and is not 1970-01-01T00:00:00Z (the time the
    // reader gives a point without one), in file order.
    std::vector<Instant> times;
    std::vector<double> lats;
    std::vector<double> lons;
    // One optional number per timed point: the value, 0 where bit i of `missing` is set; both
    // empty when no point has one.
    struct Column {
        std::vector<double> values;
        std::vector<std::uint64_t> missing;
    };
    Column elevations;
    // Per asked channel, the point's own sample of it (a TrackPointExtension value).
    std::vector<Column> channels;
    // The first known sport among all tracks, and the first track's type text.
    Sport sport = Sport::unknown;
    std::optional<std::string> trackType;
    // A time goes back, or a point holds two samples of one asked channel: the columns cannot
    // say what the channel cursor reads over the whole activity. The caller reads it whole
    // instead; the columns are then empty.
    bool needsFullRead = false;
};

// Reads decoded GPX text for an import, asking for the channels `channels`.
GpxTimedTrack readGpxTimedTrack(std::string_view text, std::span<const Channel> channels);

}  // namespace korvalt
