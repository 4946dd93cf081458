#include "activity_files/channel_mapper.h"

#include <algorithm>

namespace korvalt {

std::optional<ChannelReading> ChannelSnapshot::reading(const Channel& channel) const {
    for (const auto& [c, r] : readings_) {
        if (c == channel) {
            return r;
        }
    }
    return std::nullopt;
}

std::optional<double> ChannelSnapshot::valueFor(const Channel& channel) const {
    if (const auto r = reading(channel)) {
        return r->value;
    }
    return std::nullopt;
}

ChannelCursor::ChannelCursor(const ChannelMap& channels) {
    for (const auto& entry : channels) {
        if (entry.samples.empty()) {
            continue;
        }
        Series s{&entry.channel, &entry.samples, {}, 0, std::nullopt};
        s.times.reserve(entry.samples.size());
        for (const auto& sample : entry.samples) {
            s.times.push_back(toEpochMicros(sample.time));
        }
        series_.push_back(std::move(s));
    }
}

const Sample* ChannelCursor::Series::nearest(std::int64_t t) {
    const std::size_t n = times.size();
    if (n == 0) {
        return nullptr;
    }
    const auto distance = [&](std::size_t i) { return times[i] > t ? times[i] - t : t - times[i]; };
    if (n == 1) {
        return distance(0) <= toleranceMicros ? &(*samples)[0] : nullptr;
    }
    std::size_t i = 0;
    if (!lastQuery || t < *lastQuery) {
        // First query, or time went back: search again.
        i = static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), t) -
                                     times.begin());
        if (i == n) {
            i = n - 1;
        }
    } else {
        i = cursor;
        while (i < n && times[i] < t) {
            ++i;
        }
    }
    lastQuery = t;
    if (i == n) {
        i = n - 1;
    }
    cursor = i;
    // Index i first, so on equal distance the later sample wins.
    const Sample* best = nullptr;
    std::int64_t bestDistance = toleranceMicros + 1;
    for (const std::size_t candidate : {i, i - 1}) {
        if (candidate >= n) {
            continue;  // i - 1 wrapped below zero
        }
        const std::int64_t d = distance(candidate);
        if (d < bestDistance) {
            best = &(*samples)[candidate];
            bestDistance = d;
        }
    }
    return best;
}

ChannelSnapshot ChannelCursor::snapshot(Instant t) {
    const std::int64_t us = toEpochMicros(t);
    std::vector<ChannelSnapshot::Entry> readings;
    for (auto& s : series_) {
        if (const Sample* sample = s.nearest(us)) {
            const std::int64_t d = toEpochMicros(sample->time) - us;
            readings.emplace_back(*s.channel,
                                  ChannelReading{sample->value, Duration{d < 0 ? -d : d}});
        }
    }
    return ChannelSnapshot(std::move(readings));
}

}  // namespace korvalt
