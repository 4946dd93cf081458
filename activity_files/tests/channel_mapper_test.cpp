/*
 * Checks which sample a time query gets from a channel: the nearest one, up to and including 5 s
 * away, and no reading beyond that. In the tests with listed times each value is ten times its
 * time, so a reading shows which sample was taken. The table cases pin down the cursor itself; the
 * generated series then use the cursor as the reference that fillFromNearestSamples has to match.
 */
#include "activity_files/channel_mapper.h"

#include <gtest/gtest.h>

namespace korvalt {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

// Half a microsecond is added away from zero because the cast truncates; without it 105.000001 s
// could become 105000000 us when the product falls just short, and the case beyond 5 s would test
// exactly 5 s.
Instant at(double s) {
    return instantFromEpochMicros(static_cast<std::int64_t>(s * 1e6 + (s >= 0 ? 0.5 : -0.5)));
}

// Samples are appended in the order listed, so callers give the times ascending. A channel with an
// empty list gets no sample.
ChannelMap mapOf(std::initializer_list<std::pair<const char*, std::vector<double>>> channels) {
    ChannelMap map;
    for (const auto& [id, times] : channels) {
        auto& samples = map.samplesAt(map.indexOf(Channel(id)));
        for (double t : times) {
            samples.push_back(Sample{at(t), t * 10});  // value tells which sample was taken
        }
    }
    return map;
}

TEST(ChannelCursorTest, TakesTheNearestSampleWithinFiveSeconds) {
    struct Case {
        const char* what;
        std::vector<double> sampleTimes;
        std::vector<double> queries;  // asked in this order; the last one is checked
        std::optional<double> expectedSampleTime;
        Duration expectedDelta;
    };
    const Case cases[] = {
        {"only sample exactly 5 s away", {100}, {105}, 100, seconds{5}},
        {"only sample 5.000001 s away", {100}, {105.000001}, std::nullopt, {}},
        {"equal distance takes the later sample", {10, 20}, {15}, 20, seconds{5}},
        {"going back searches again", {40, 49, 52, 98, 101}, {100, 50}, 49, seconds{1}},
        {"after the last sample", {10, 20, 30}, {34}, 30, seconds{4}},
        {"after the last sample beyond 5 s", {10, 20, 30}, {36}, std::nullopt, {}},
        {"before the first sample", {10, 20}, {6}, 10, seconds{4}},
        {"forward walk", {0, 1, 2, 3, 4, 5, 6}, {0.2, 2.6, 5.4}, 5, microseconds{400000}},
        {"same instant twice", {0, 10}, {6, 6}, 10, seconds{4}},
    };
    for (const auto& c : cases) {
        ChannelMap map;
        for (double t : c.sampleTimes) {
            map.append(Channel::power(), Sample{at(t), t * 10});
        }
        // One cursor answers all queries of a case, so a position kept from an earlier query is
        // tested too: asked at 100 and then at 50, it has to return to 49, 1 s away, rather than
        // take 52, 2 s away.
        auto cursor = ChannelMapper::cursor(map);
        std::optional<ChannelReading> reading;
        for (double q : c.queries) {
            reading = cursor.snapshot(at(q)).reading(Channel::power());
        }
        if (!c.expectedSampleTime) {
            EXPECT_FALSE(reading.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(reading.has_value()) << c.what;
        EXPECT_DOUBLE_EQ(reading->value, *c.expectedSampleTime * 10) << c.what;
        EXPECT_EQ(reading->delta, c.expectedDelta) << c.what;
    }
}

TEST(ChannelCursorTest, SnapshotsListChannelsWithSamplesInChannelOrder) {
    // Temperature has no samples and is left out of the readings, so heart_rate moves up to second
    // place.
    ChannelMap map = mapOf({{"cadence", {0, 1, 2}}, {"temperature", {}}, {"heart_rate", {1}}});
    auto cursor = ChannelMapper::cursor(map);
    const auto snapshot = cursor.snapshot(at(1));
    ASSERT_EQ(snapshot.readings().size(), 2u);
    EXPECT_EQ(snapshot.readings()[0].first, Channel::cadence());
    EXPECT_EQ(snapshot.readings()[1].first, Channel::heartRate());
    EXPECT_EQ(snapshot.heartRate(), 10.0);
    EXPECT_EQ(snapshot.cadence(), 10.0);
    EXPECT_FALSE(snapshot.temperature().has_value());
    EXPECT_FALSE(snapshot.reading(Channel::temperature()).has_value());

    const ChannelMap none;
    EXPECT_TRUE(ChannelMapper::cursor(none).snapshot(at(1)).readings().empty());
}

}  // namespace
}  // namespace korvalt

namespace korvalt {
namespace {

// Points with samples of their own, filled in place, read what the cursor reads over those
// samples: times with repeats, gaps near and beyond 5 s, runs without any sample.
TEST(FillFromNearestSamplesTest, ReadsWhatTheCursorReadsOverThePointsOwnSamples) {
    std::uint64_t state = 12345;
    const auto next = [&](std::uint64_t bound) {
        // Unsigned arithmetic wraps modulo 2^64, and the fixed start value makes each run repeat
        // the same series. The upper bits are used because the low bits of such a generator repeat
        // after short periods.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % bound;
    };
    for (int round = 0; round < 400; ++round) {
        const std::size_t n = 1 + next(150);
        std::vector<Instant> times;
        std::vector<double> values(n, 0.0);
        std::vector<std::uint64_t> missing((n + 63) / 64, 0);
        std::vector<Sample> samples;
        std::int64_t t = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Mostly a second apart, sometimes the same time, sometimes a long gap.
            const std::uint64_t step = next(10);
            t += step < 2 ? 0 : step < 8 ? 1'000'000 : step == 8 ? 5'000'000 : 7'300'000;
            times.push_back(instantFromEpochMicros(t));
            if (next(3) == 0) {
                values[i] = static_cast<double>(i);
                samples.push_back(Sample{times.back(), values[i]});
            } else {
                missing[i / 64] |= std::uint64_t{1} << (i % 64);
            }
        }
        const Channel hr = Channel::heartRate();
        // The cursor gets pointers, so hr and samples have to outlive it. The samples are kept
        // apart from values, so the fill in place cannot change the expected results.
        ChannelCursor cursor(std::vector<ChannelCursor::SeriesSource>{{&hr, &samples}});
        fillFromNearestSamples(times, values, missing);
        for (std::size_t i = 0; i < n; ++i) {
            const std::optional<double> expected = cursor.valueAt(0, times[i]);
            const bool none = ((missing[i / 64] >> (i % 64)) & 1U) != 0;
            ASSERT_EQ(none, !expected.has_value()) << "round " << round << " point " << i;
            // A point that stays without a reading keeps its bit and the value 0.0.
            EXPECT_EQ(values[i], expected.value_or(0.0)) << "round " << round << " point " << i;
        }
    }
}

}  // namespace
}  // namespace korvalt
