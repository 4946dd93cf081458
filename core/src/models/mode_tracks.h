#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>

#include "models/pixel_track.h"
#include "models/work_mode.h"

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

}  // namespace korvalt
