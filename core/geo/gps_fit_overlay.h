#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/insertion_ordered_map.h"
#include "base/json.h"
#include "core/geo/pixel.h"
#include "core/models/pixel_track.h"

namespace korvalt {

// Punch locks by course-point index (0 the start, then the controls, the finish last), kept in
// insertion order so that a saved overlay reads back in the order it was written. A saved overlay
// may hold any number of locks, so they are found by an ordered index, not a search.
class PunchLocks {
  public:
    using Entry = std::pair<int, Pixel>;

    PunchLocks() = default;
    PunchLocks(std::initializer_list<Entry> entries);

    // Replaces the pixel of an existing index in its place, else appends.
    void set(int index, const Pixel& pixel);
    // True when the index was locked.
    bool erase(int index);
    std::optional<Pixel> find(int index) const;
    bool contains(int index) const { return find(index).has_value(); }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    bool operator==(const PunchLocks& other) const = default;

  private:
    InsertionOrderedMap<int, Pixel> entries_;
};

// A per-session correction of a GPS run on the map: a clock offset added to every point's time,
// and punch locks that bend the run through chosen course points at their punch times.
struct GpsFitOverlay {
    double clockOffsetSec = 0.0;
    PunchLocks locks;

    // No offset (below 1e-9 s) and no locks.
    bool isIdentity() const;
    GpsFitOverlay copyWith(PunchLocks newLocks) const;

    // {"clockOffsetSec": number, "locks": {"<index>": {"x": number, "y": number}, ...}}
    Json toJson() const;
    // Null, or anything but an object, gives the identity. TypeError only when
    // "clockOffsetSec", "x" or "y" holds something other than a number; lock entries whose key
    // is not a decimal integer, or whose value is not an object, are skipped.
    static GpsFitOverlay fromJson(const Json& json);
};

// Offset 0 and every ordered course pixel locked where it is.
GpsFitOverlay autofitLocks(std::span<const Pixel> orderedPixels);

// Every point's time shifted by `offsetSec`; offsets below 1e-12 s leave the points as given.
std::vector<PixelTrackPoint> applyClockOffset(std::vector<PixelTrackPoint> points,
                                              double offsetSec);

// Bends each stretch between two consecutive usable locks with its own shift, rotation and
// scale, so that the point nearest in time to each lock's punch time lands on the lock.
// `punchTimes` holds one time in seconds per ordered pixel. Locks off the course, unusable punch
// times and degenerate stretches are skipped; points outside every stretch keep their places.
std::vector<PixelTrackPoint> applyPunchLocks(std::span<const Pixel> orderedPixels,
                                             const PunchLocks& locks,
                                             std::vector<PixelTrackPoint> points,
                                             std::span<const double> punchTimes);

// The clock offset, then the punch locks.
std::vector<PixelTrackPoint> applyGpsFitOverlay(std::span<const Pixel> orderedPixels,
                                                const GpsFitOverlay& overlay,
                                                std::vector<PixelTrackPoint> points,
                                                std::span<const double> punchTimes);

}  // namespace korvalt
