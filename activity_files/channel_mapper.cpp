/*
 * Finds the sample nearest in time to an instant, at most 5 s away, for one channel or all of
 * them. ChannelCursor keeps a position and the last asked time per series; snapshot and valueAt
 * both go through Series::nearest, so they share and move that state. fillFromNearestSamples gives
 * the same answers in one forward pass without a cursor, for samples that belong to the points
 * themselves. Both need ascending times and must keep the same tie and tolerance rules.
 */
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
        // Keeps pointers into the map, not copies. Empty channels were skipped, so a series index
        // here need not equal the position in the map.
        series_.push_back(Series{&entry.channel, &entry.samples, 0, std::nullopt});
    }
}

ChannelCursor::ChannelCursor(const std::vector<SeriesSource>& sources) {
    series_.reserve(sources.size());
    for (const SeriesSource& source : sources) {
        // Empty lists are kept so that valueAt's index matches the position in `sources`.
        series_.push_back(Series{source.channel, source.samples, 0, std::nullopt});
    }
}

// The index is not checked and must be below the number of series.
std::optional<double> ChannelCursor::valueAt(std::size_t index, Instant t) {
    if (const Sample* sample = series_[index].nearest(toEpochMicros(t))) {
        return sample->value;
    }
    return std::nullopt;
}

const Sample* ChannelCursor::Series::nearest(std::int64_t t) {
    // Sample times are whole microseconds already: read in place, never copied.
    const std::vector<Sample>& list = *samples;
    const std::size_t n = list.size();
    const auto timeAt = [&](std::size_t i) { return toEpochMicros(list[i].time); };
    if (n == 0) {
        return nullptr;
    }
    const auto distance = [&](std::size_t i) {
        const std::int64_t ti = timeAt(i);
        return ti > t ? ti - t : t - ti;
    };
    if (n == 1) {
        return distance(0) <= toleranceMicros ? &list[0] : nullptr;
    }
    std::size_t i = 0;
    // An equal time takes the forward branch, so asking twice for one instant needs no new search.
    if (!lastQuery || t < *lastQuery) {
        // First query, or time went back: search again.
        i = static_cast<std::size_t>(std::lower_bound(list.begin(), list.end(), t,
                                                      [](const Sample& s, std::int64_t v) {
                                                          return toEpochMicros(s.time) < v;
                                                      }) -
                                     list.begin());
        if (i == n) {
            i = n - 1;
        }
    } else {
        i = cursor;
        // The cursor rests on the first sample at or after the last query, or on the final sample,
        // so nothing before it can be the first at or after `t`.
        while (i < n && timeAt(i) < t) {
            ++i;
        }
        // A sample at the very time, as where points and samples come from one record: nothing
        // lies nearer, and index i wins ties.
        if (i < n && timeAt(i) == t) {
            lastQuery = t;
            cursor = i;
            return &list[i];
        }
    }
    lastQuery = t;
    if (i == n) {
        i = n - 1;
    }
    cursor = i;
    // Index i first, so on equal distance the later sample wins.
    const Sample* best = nullptr;
    // One above the tolerance, so the strict comparison below accepts 5,000,000 µs and refuses
    // 5,000,001.
    std::int64_t bestDistance = toleranceMicros + 1;
    // Only the samples on either side of `t` can be nearest. With samples at 10 s and 14 s and `t`
    // at 12 s, i is 1, both lie 2 s away, and the one at 14 s is kept.
    for (const std::size_t candidate : {i, i - 1}) {
        if (candidate >= n) {
            continue;  // i - 1 wrapped below zero
        }
        const std::int64_t d = distance(candidate);
        if (d < bestDistance) {
            best = &list[candidate];
            bestDistance = d;
        }
    }
    return best;
}

void fillFromNearestSamples(std::span<const Instant> times, std::span<double> values,
                            std::vector<std::uint64_t>& missing) {
    const std::size_t n = times.size();
    const auto isMissing = [&](std::size_t i) {
        return i / 64 < missing.size() && ((missing[i / 64] >> (i % 64)) & 1U) != 0;
    };
    const auto setValue = [&](std::size_t i, double v) {
        values[i] = v;
        if (i / 64 < missing.size()) {
            missing[i / 64] &= ~(std::uint64_t{1} << (i % 64));
        }
    };
    // The last sample before the current time, as the cursor's list holds it: the last one the
    // points of the latest time with samples own.
    std::optional<std::pair<std::int64_t, double>> before;
    std::size_t after = 0;  // the first point from here on that owns a sample
    std::size_t i = 0;
    while (i < n) {
        const std::int64_t t = toEpochMicros(times[i]);
        std::size_t end = i;
        std::optional<std::size_t> first;
        std::size_t last = i;
        while (end < n && toEpochMicros(times[end]) == t) {
            if (!isMissing(end)) {
                if (!first) {
                    first = end;
                }
                last = end;
            }
            ++end;
        }
        if (first) {
            const double value = values[*first];
            // Must be read before the loop overwrites the group. If two points at 10 s own 1 and
            // 2, both end up with 1, but a point without a sample at 11 s still reads 2, as the
            // cursor would.
            before = std::pair{t, values[last]};
            for (std::size_t k = i; k < end; ++k) {
                setValue(k, value);
            }
            i = end;
            continue;
        }
        // Never moves back, which keeps the whole pass linear. Points from `end` on are not yet
        // filled, so their bits still tell which of them own a sample.
        after = std::max(after, end);
        while (after < n && isMissing(after)) {
            ++after;
        }
        std::optional<double> best;
        std::int64_t bestDistance = ChannelCursor::toleranceMicros + 1;
        if (after < n) {
            const std::int64_t d = toEpochMicros(times[after]) - t;
            if (d < bestDistance) {
                best = values[after];
                bestDistance = d;
            }
        }
        // Strictly nearer, so a tie stays with the later sample. `before` is set only from owned
        // samples, so a filled value is never carried on past 5 s.
        if (before && t - before->first < bestDistance) {
            best = before->second;
        }
        for (std::size_t k = i; k < end; ++k) {
            if (best) {
                setValue(k, *best);
            } else {
                values[k] = 0.0;
            }
        }
        i = end;
    }
}

ChannelSnapshot ChannelCursor::snapshot(Instant t) {
    const std::int64_t us = toEpochMicros(t);
    std::vector<ChannelSnapshot::Entry> readings;
    for (auto& s : series_) {
        if (const Sample* sample = s.nearest(us)) {
            // Negative when the sample lies before the asked instant: 3 s earlier gives
            // -3,000,000, stored as a delta of 3 s.
            const std::int64_t d = toEpochMicros(sample->time) - us;
            readings.emplace_back(*s.channel,
                                  ChannelReading{sample->value, Duration{d < 0 ? -d : d}});
        }
    }
    return ChannelSnapshot(std::move(readings));
}

}  // namespace korvalt
