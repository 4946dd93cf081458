#include "activity_files/parse/fit_record_columns.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "activity_files/geo_math.h"
#include "activity_files/models/geo_point.h"
#include "base/memory_reuse.h"

namespace korvalt {

namespace {

void markMissingAt(std::vector<std::uint64_t>& bits, std::size_t i) {
    if (bits.size() <= i / 64) {
        bits.resize(i / 64 + 1, 0);
    }
    bits[i / 64] |= std::uint64_t{1} << (i % 64);
}

GeoPoint pointAt(const FitRecordColumns& c, std::size_t i) {
    return GeoPoint{.lat = c.lats[i], .lon = c.lons[i], .time = c.times[i]};
}

}  // namespace

void FitRecordColumns::expect(std::size_t count, bool elevation,
                              const std::array<bool, kChannelCount>& present) {
    if (!times.empty()) {
        return;
    }
    std::size_t columns = 3 + (elevation ? 1 : 0);
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        columns += present[c] ? 1 : 0;
    }
    // The columns are reserved one after the other, each smaller than a huge page for most
    // activities: mapped together, so that they share huge pages.
    prepareHeapForWriting(columns * count * sizeof(double) + columns * 64);
    times.reserve(count);
    lats.reserve(count);
    lons.reserve(count);
    if (elevation && !elevationStarted_) {
        elevationStarted_ = true;
        elevations.values.reserve(count);
    }
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        if (present[c] && !started_[c]) {
            started_[c] = true;
            channels[c].values.reserve(count);
        }
    }
}

void FitRecordColumns::put(Column& column, bool& started, std::optional<double> value) {
    const std::size_t i = times.size();
    if (!started) {
        if (!value) {
            return;
        }
        // The first value of a column not expected: every earlier point has none.
        started = true;
        column.values.assign(i, 0.0);
        column.missing.assign((i + 63) / 64, ~std::uint64_t{0});
        if (i % 64 != 0) {
            column.missing.back() = (std::uint64_t{1} << (i % 64)) - 1;
        }
    }
    if (value) {
        column.values.push_back(*value);
    } else {
        column.values.push_back(0.0);
        markMissingAt(column.missing, i);
    }
}

void FitRecordColumns::append(Instant time, double lat, double lon, std::optional<double> elevation,
                              const std::array<std::optional<double>, kChannelCount>& values) {
    if (needsFullRead) {
        return;
    }
    // The whole read sorts the points and leaves out those at the time that stands for none.
    if (time == Instant{} || (!times.empty() && time < times.back())) {
        needsFullRead = true;
        return;
    }
    put(elevations, elevationStarted_, elevation);
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        put(channels[c], started_[c], values[c]);
    }
    times.push_back(time);
    lats.push_back(lat);
    lons.push_back(lon);
}

void FitRecordColumns::settle() {
    const std::size_t n = times.size();
    if (n == 0) {
        needsFullRead = true;  // the whole read says what is wrong
    }
    if (needsFullRead || n < 11) {
        return;
    }
    // The whole read drops runs of points 25 hours or more apart, and far-off end points.
    for (std::size_t i = 1; i < n; ++i) {
        if (std::chrono::floor<std::chrono::hours>(times[i] - times[i - 1]).count() >= 25) {
            needsFullRead = true;
            return;
        }
    }
    if (haversineMeters(pointAt(*this, 0), pointAt(*this, 1)) > 100000.0 ||
        haversineMeters(pointAt(*this, n - 1), pointAt(*this, n - 2)) > 100000.0) {
        needsFullRead = true;
    }
}

}  // namespace korvalt
