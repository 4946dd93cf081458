#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "app/view_models/map_painter_inputs.h"
#include "core/models/pixel_track.h"

namespace korvalt {

// The speed-coloured pieces of the last few tracks, kept with everything they were built from.
// The map stage builds them for every frame, and a blink or a still replay asks again for the
// very same tracks: a whole-track pace pass (a sort of every piece's pace among them) per track
// and frame was most of a frame's assembly. Entries are told apart by the points themselves,
// compared byte for byte, so a track edited in place is never mistaken for the one kept.
class PaceSegmentsMemo {
  public:
    struct Key {
        std::optional<double> endSec;
        std::optional<double> metresPerPixel;
        double greenPace = 0.0;
        double redPace = 0.0;
    };
    using Build = std::function<std::vector<ColoredPixelSegment>()>;

    // The pieces kept for `points` and `key`, or those `build` gives, kept for the next call.
    const std::vector<ColoredPixelSegment>& get(std::span<const PixelTrackPoint> points,
                                                const Key& key, const Build& build);

    // Tracks a frame may colour at once: the current mode's, the other mode's and a few compare
    // runs.
    static constexpr std::size_t kEntries = 6;
    // How many times `get` built anew; for tests.
    int builds() const { return builds_; }

  private:
    struct Entry {
        std::vector<PixelTrackPoint> points;
        Key key;
        std::vector<ColoredPixelSegment> segments;
        std::uint64_t lastUse = 0;
    };
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
    int builds_ = 0;
};

}  // namespace korvalt
