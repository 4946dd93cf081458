#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "activity_files/models/channel.h"
#include "base/time.h"

namespace korvalt {

// One channel's value nearest an asked instant.
struct ChannelReading {
    double value = 0.0;
    Duration delta{0};  // |sample time - asked instant|

    friend bool operator==(const ChannelReading&, const ChannelReading&) = default;
};

// The readings of every channel that had a sample within the tolerance, in channel order.
class ChannelSnapshot {
  public:
    using Entry = std::pair<Channel, ChannelReading>;

    explicit ChannelSnapshot(std::vector<Entry> readings) : readings_(std::move(readings)) {}

    std::optional<ChannelReading> reading(const Channel& channel) const;
    std::optional<double> valueFor(const Channel& channel) const;
    std::optional<double> heartRate() const { return valueFor(Channel::heartRate()); }
    std::optional<double> cadence() const { return valueFor(Channel::cadence()); }
    std::optional<double> power() const { return valueFor(Channel::power()); }
    std::optional<double> temperature() const { return valueFor(Channel::temperature()); }
    std::optional<double> speed() const { return valueFor(Channel::speed()); }

    const std::vector<Entry>& readings() const { return readings_; }

  private:
    std::vector<Entry> readings_{};
};

// Answers, for instants asked in ascending time, each channel's sample nearest in time within
// 5 s. It moves forward through each channel instead of searching again, so a walk over an
// activity's points is linear; an instant earlier than the one before costs one binary search.
// The samples of each channel must be in ascending time. The cursor refers to the map it was
// built from, which must outlive it.
class ChannelCursor {
  public:
    static constexpr std::int64_t toleranceMicros = 5'000'000;

    explicit ChannelCursor(const ChannelMap& channels);

    ChannelSnapshot snapshot(Instant t);

    // One channel's samples, for a cursor over lists that are not the entries of one map.
    struct SeriesSource {
        const Channel* channel;
        const std::vector<Sample>* samples;
    };
    // A cursor over the given lists, in their order; empty lists included, they never read.
    explicit ChannelCursor(const std::vector<SeriesSource>& sources);
    // The value of series `index` nearest `t` within the tolerance, as `snapshot` reads it,
    // without building a snapshot of every channel.
    std::optional<double> valueAt(std::size_t index, Instant t);

  private:
    struct Series {
        const Channel* channel;
        const std::vector<Sample>* samples;
        std::size_t cursor = 0;
        std::optional<std::int64_t> lastQuery;

        const Sample* nearest(std::int64_t t);
    };
    std::vector<Series> series_{};
};

// What ChannelCursor reads at each point's time when every sample of the channel belongs to a
// point: for points in time order (`times` never decreasing) each owning at most one sample
// (`values[i]`, unless bit i of `missing` is set), gives every point the value the cursor reads
// over those samples, in place. The points of one time all read the first sample among them; a
// point of a time without one reads the nearer of the last sample before it and the first after
// it within 5 s, the later on a tie, or keeps none. Clears the bits of the points that get a
// value and writes 0 under those that keep none; a short bitset marks nothing beyond its end.
void fillFromNearestSamples(std::span<const Instant> times, std::span<double> values,
                            std::vector<std::uint64_t>& missing);

struct ChannelMapper {
    static ChannelCursor cursor(const ChannelMap& channels) { return ChannelCursor(channels); }
};

}  // namespace korvalt
