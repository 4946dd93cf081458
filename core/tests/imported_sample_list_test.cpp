#include <gtest/gtest.h>

#include <vector>

#include "core/import/imported_activity.h"

namespace korvalt {
namespace {

ImportedSample sampleAt(int i) {
    ImportedSample s{.time = instantFromEpochMicros(i * 1'000'000LL), .lat = 60.0 + i, .lon = 24.0};
    if (i % 3 != 0) {
        s.hr = 100.0 + i;  // missing on every third sample, across word boundaries of the bitset
    }
    if (i >= 70) {
        s.power = 200.0;  // none for the first 70 samples
    }
    s.ele = 5.0;  // every sample
    return s;
}

// The list reads back exactly what was put in, built sample by sample or from whole columns,
// and the two builds compare equal.
TEST(ImportedSampleList, ColumnsReadBackEverySampleAndBothBuildsAreEqual) {
    const std::size_t n = 150;
    ImportedSampleList bySample;
    std::vector<Instant> times;
    std::vector<double> lats;
    std::vector<double> lons;
    std::array<ImportedSampleList::Column, kImportedSampleFieldCount> columns;
    auto& hr = columns[static_cast<std::size_t>(ImportedSampleField::hr)];
    auto& power = columns[static_cast<std::size_t>(ImportedSampleField::power)];
    auto& ele = columns[static_cast<std::size_t>(ImportedSampleField::ele)];
    hr.missing.assign((n + 63) / 64, 0);
    power.missing.assign((n + 63) / 64, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const ImportedSample s = sampleAt(static_cast<int>(i));
        bySample.push_back(s);
        times.push_back(s.time);
        lats.push_back(s.lat);
        lons.push_back(s.lon);
        ele.values.push_back(*s.ele);
        hr.values.push_back(s.hr.value_or(-1.0));  // any value under a missing mark
        power.values.push_back(s.power.value_or(-1.0));
        if (!s.hr) {
            hr.missing[i / 64] |= std::uint64_t{1} << (i % 64);
        }
        if (!s.power) {
            power.missing[i / 64] |= std::uint64_t{1} << (i % 64);
        }
    }
    ele.missing.assign(3, 0);  // marks nothing: the same as no bitset
    const ImportedSampleList byColumn(std::move(times), std::move(lats), std::move(lons),
                                      std::move(columns));

    ASSERT_EQ(bySample.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(bySample[i], sampleAt(static_cast<int>(i))) << i;
    }
    EXPECT_EQ(bySample, byColumn);
    EXPECT_TRUE(bySample.hasAny(ImportedSampleField::power));
    EXPECT_FALSE(bySample.hasAny(ImportedSampleField::cad));
    std::size_t count = 0;
    for (const ImportedSample& s : byColumn) {
        EXPECT_EQ(s, sampleAt(static_cast<int>(count++)));
    }
    EXPECT_EQ(count, n);
}

}  // namespace
}  // namespace korvalt
