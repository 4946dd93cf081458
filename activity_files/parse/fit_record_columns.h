#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "activity_files/models/sport.h"
#include "base/time.h"

namespace korvalt {

// What an import into metric series takes from a FIT file, by column: the records that carry a
// position, with their elevations and their values of the six standard channels, and the sport.
// Read in the same pass over the bytes as FitParser reads them, with no point or sample list:
// a long activity costs its columns and no more.
struct FitRecordColumns {
    // The standard channels, in this order: heart_rate, cadence, power, temperature, speed,
    // distance.
    static constexpr std::size_t kChannelCount = 6;

    // One optional number per point: the value, 0 where bit i of `missing` is set (a short
    // bitset marks nothing beyond its end); no values when no point has one.
    struct Column {
        std::vector<double> values;
        std::vector<std::uint64_t> missing;
    };

    // The points in file order: RawActivity::points as FitParser gives them, when
    // `needsFullRead` is not set.
    std::vector<Instant> times;
    std::vector<double> lats;
    std::vector<double> lons;
    Column elevations;
    // Per standard channel, each point's own sample (the record's value).
    std::array<Column, kChannelCount> channels;
    Sport sport = Sport::unknown;
    // The columns cannot say what the whole read would give the import: an error, no point, a
    // time that goes back or the 1970 time that stands for none, a sample on a record without a
    // position, points the whole read would drop as outliers, or an extra channel named as a
    // standard one. The caller reads the file whole instead; the columns are then meaningless.
    bool needsFullRead = false;

    // Reserves the columns for about `count` points, with the channels whose flags are set
    // (elevation, then the standard channels in order) started ahead of their first value.
    void expect(std::size_t count, bool elevation, const std::array<bool, kChannelCount>& present);
    // One point with its elevation and channel values.
    void append(Instant time, double lat, double lon, std::optional<double> elevation,
                const std::array<std::optional<double>, kChannelCount>& values);
    // After the last record: sets `needsFullRead` where the whole read would drop points as
    // outliers, and drops the columns no point has a value of.
    void settle();

  private:
    void put(Column& column, bool& started, std::optional<double> value);

    bool elevationStarted_ = false;
    std::array<bool, kChannelCount> started_{};
};

}  // namespace korvalt
