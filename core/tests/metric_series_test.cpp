#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/import/metric_series.h"

namespace korvalt {
namespace {

using Values = std::vector<std::optional<double>>;

// Every way of building a series reads back the same list and compares equal with the others,
// whatever lies under the missing values or past the end of the bitset.
TEST(MetricSeriesTest, EveryFormOfTheSameValuesIsEqual) {
    const std::vector<Values> cases = {
        {},
        {1.5},
        {std::nullopt},
        {1.0, std::nullopt, 3.0},
        Values(130, std::nullopt),
        [] {
            Values v(130, 2.0);
            v[0] = v[63] = v[64] = v[129] = std::nullopt;
            return v;
        }(),
    };
    for (const Values& expected : cases) {
        MetricSeries pushed;
        for (const auto& v : expected) {
            pushed.push_back(v);
        }
        std::vector<double> raw(expected.size(), 99.0);  // junk under the missing values
        std::vector<std::uint64_t> bits((expected.size() + 63) / 64 + 1, 0);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (expected[i]) {
                raw[i] = *expected[i];
            } else {
                bits[i / 64] |= std::uint64_t{1} << (i % 64);
            }
        }
        bits.back() |= std::uint64_t{1} << 63;  // beyond the end: ignored
        const MetricSeries taken(raw, bits);
        const MetricSeries converted(expected);

        EXPECT_EQ(pushed, converted) << expected.size();
        EXPECT_EQ(taken, converted) << expected.size();
        EXPECT_EQ(converted, expected) << expected.size();
        EXPECT_EQ(Values(taken.begin(), taken.end()), expected) << expected.size();
    }
    EXPECT_EQ(MetricSeries::allMissing(130), MetricSeries(Values(130, std::nullopt)));
}

TEST(MetricSeriesTest, DiffersByValuePresenceAndLength) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(MetricSeries({1.0, 2.0}), MetricSeries({1.0, std::nullopt}));
    EXPECT_NE(MetricSeries({0.0}), MetricSeries({std::nullopt}));
    EXPECT_NE(MetricSeries({1.0}), MetricSeries({1.0, 1.0}));
    EXPECT_NE(MetricSeries({1.0}), (Values{1.0, 1.0}));
    // A value that is not a number is a value: kept, and unequal to itself as before.
    const MetricSeries withNan({nan});
    ASSERT_TRUE(withNan[0].has_value());
    EXPECT_NE(withNan, withNan);
}

}  // namespace
}  // namespace korvalt
