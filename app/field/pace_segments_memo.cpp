/*
 * Keeps the segments built for a limited number of inputs, so a repeated request is answered
 * without building. A lookup compares the key and the full list of points; on a miss the caller's
 * build function runs, and its result takes a free entry or the least recently used one. The clock
 * counts calls and gives that order.
 */
#include "app/field/pace_segments_memo.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace korvalt {

namespace {

// Padding bytes could differ between equal points, so the size must be exactly three doubles.
static_assert(std::is_trivially_copyable_v<PixelTrackPoint> &&
                  sizeof(PixelTrackPoint) == 3 * sizeof(double),
              "points are compared byte for byte");

// Bit for bit, so a NaN matches itself and 0.0 and -0.0 stay apart: what was built from equal
// bytes is what would be built again.
bool sameBits(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

bool sameKey(const PaceSegmentsMemo::Key& a, const PaceSegmentsMemo::Key& b) {
    return sameBits(a.endSec, b.endSec) && sameBits(a.metresPerPixel, b.metresPerPixel) &&
           sameBits(a.greenPace, b.greenPace) && sameBits(a.redPace, b.redPace);
}

bool samePoints(const std::vector<PixelTrackPoint>& kept, std::span<const PixelTrackPoint> points) {
    return kept.size() == points.size() &&
           (points.empty() || std::memcmp(kept.data(), points.data(), points.size_bytes()) == 0);
}

}  // namespace

// The returned reference leads into an entry that a later miss may overwrite.
const std::vector<ColoredPixelSegment>& PaceSegmentsMemo::get(
    std::span<const PixelTrackPoint> points, const Key& key, const Build& build) {
    ++clock_;
    for (Entry& entry : entries_) {
        if (sameKey(entry.key, key) && samePoints(entry.points, points)) {
            entry.lastUse = clock_;
            return entry.segments;
        }
    }
    // Built before an entry is chosen: if the build throws, the kept entries stay as they were.
    std::vector<ColoredPixelSegment> segments = build();
    ++builds_;
    Entry* slot = nullptr;
    if (entries_.size() < kEntries) {
        slot = &entries_.emplace_back();
    } else {
        slot = &*std::min_element(
            entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    }
    slot->points.assign(points.begin(), points.end());
    slot->key = key;
    slot->segments = std::move(segments);
    slot->lastUse = clock_;
    return slot->segments;
}

}  // namespace korvalt
