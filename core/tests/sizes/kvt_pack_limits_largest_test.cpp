#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/text.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/models/pixel_track.h"
#include "core/tests/support/pack_fixture.h"
#include "core/tests/zip_test_support.h"

namespace korvalt {
namespace {

using PackLimits = KvtSessionLimits;
using testing::kPackImage;
using testing::kPackUtc;
using testing::packFixture;

// The largest session the limits allow: every bounded list of the course at its bound, the GPS
// fixes and a metric channel at the track bound, and the pixel track as long as the session's
// text then holds. It packs and reads back equal; one more pixel point and the text would pass
// its bound, which the writer refuses.
TEST(KvtPackLimitsTest, TheLargestSessionTheLimitsAllowPacksAndReadsBackEqual) {
    KvtSnapshot s = packFixture();
    s.controls.resize(PackLimits::kMaxControls, s.controls[0]);
    s.dualCourse.gps.controls.resize(PackLimits::kMaxControls, s.dualCourse.gps.controls[0]);
    s.dualCourse.pixel.controls.resize(PackLimits::kMaxControls, s.dualCourse.pixel.controls[0]);
    for (WorkMode mode : {WorkMode::mapPlan, WorkMode::gpsFact}) {
        auto& legs = s.modes.find(mode)->params.controls;
        legs.resize(PackLimits::kMaxLegs, legs[0]);
    }
    s.session.landmarks.resize(PackLimits::kMaxLandmarks, s.session.landmarks[0]);
    for (int leg = 0; leg < static_cast<int>(PackLimits::kMaxLegs); ++leg) {
        s.session.legComments[leg] = "took the path along the fence";
    }
    s.session.legComments[0] = std::string(PackLimits::kMaxTextBytes, 'c');
    auto& fixes = s.session.rawGpsPoints;
    const Instant start = fixes.front().t;
    fixes.clear();
    fixes.reserve(PackLimits::kMaxTrackPoints);
    std::vector<double> seconds;
    std::vector<double> rate;
    seconds.reserve(PackLimits::kMaxTrackPoints);
    rate.reserve(PackLimits::kMaxTrackPoints);
    for (std::size_t i = 0; i < PackLimits::kMaxTrackPoints; ++i) {
        const double t = double(i);
        fixes.push_back(TrackPoint{.lat = 59.9 + 0.01 * std::sin(t / 600.0),
                                   .lon = 30.3 + 0.02 * std::cos(t / 900.0),
                                   .t = start + std::chrono::seconds(i),
                                   .trustLevel = std::nullopt,
                                   .accuracyM = 4.5});
        seconds.push_back(t);
        rate.push_back(120.0 + double(i % 40));
    }
    MetricSeriesMap series;
    series.set(MetricChannelId::hr, MetricSeries(std::move(rate), {}));
    s.session.metricSeries = MetricSeriesBundle(start, std::move(seconds), std::move(series));

    // Pixel points of one text length each, so that the track's length sets the text's: the
    // bound on track points passes the text's bound, which then decides.
    auto& pixels = s.modes.find(WorkMode::gpsFact)->track.points;
    pixels.clear();
    const auto pixelAt = [](std::size_t i) {
        return PixelTrackPoint{1000.25 + double(i % 1000), 500.5 + double(i % 400),
                               100000.5 + double(i)};
    };
    // What each point adds to the text with its comma, and the text without any.
    const std::size_t perPoint =
        dumpJsonLine(KvtTrack{.source = PixelTrackSource::gps, .points = {pixelAt(0)}}.toJson())
            .size() -
        dumpJsonLine(KvtTrack{.source = PixelTrackSource::gps, .points = {}}.toJson()).size() + 1;
    const std::size_t withoutPixels = dumpJsonLine(s.toJson()).size();
    const auto bytesWith = [&](std::size_t points) {
        return withoutPixels + points * perPoint - 1;
    };
    const std::size_t fitting = (PackLimits::kMaxSessionBytes + 1 - withoutPixels) / perPoint;
    ASSERT_LT(fitting, PackLimits::kMaxTrackPoints);
    ASSERT_LE(bytesWith(fitting), PackLimits::kMaxSessionBytes);
    ASSERT_GT(bytesWith(fitting + 1), PackLimits::kMaxSessionBytes);

    // One point past the fitting length and the text would pass its bound.
    pixels.reserve(fitting + 1);
    for (std::size_t i = 0; i <= fitting; ++i) {
        pixels.push_back(pixelAt(i));
    }
    try {
        KvtExchange::pack(kPackImage, s);
        ADD_FAILURE() << "packed";
    } catch (const SizeBoundError& e) {
        EXPECT_STREQ(e.what(),
                     ("session.json for .kvt would take " + describeSize(bytesWith(fitting + 1)) +
                      ", more than " + describeSize(PackLimits::kMaxSessionBytes))
                         .c_str());
        EXPECT_EQ(e.part(), KvtExchange::kSessionEntryName);
        EXPECT_EQ(e.bytes(), bytesWith(fitting + 1));
        EXPECT_EQ(e.bound(), PackLimits::kMaxSessionBytes);
    }
    // At the fitting length it packs, on one line, and reads back equal.
    pixels.pop_back();
    const std::string package = KvtExchange::pack(kPackImage, s);
    const auto listing = testing::listZip(package);
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[1].size, bytesWith(fitting));

    KvtSnapshot read = KvtExchange::unpack(package, kPackUtc).snapshot;
    // The long lists compared as records, the rest as the text it writes.
    EXPECT_EQ(read.session.rawGpsPoints.size(), PackLimits::kMaxTrackPoints);
    EXPECT_TRUE(read.session.rawGpsPoints == s.session.rawGpsPoints);
    EXPECT_TRUE(read.session.metricSeries == s.session.metricSeries);
    auto& readPixels = read.modes.find(WorkMode::gpsFact)->track.points;
    EXPECT_EQ(readPixels.size(), fitting);
    EXPECT_TRUE(readPixels == pixels);
    EXPECT_EQ(read.controls.size(), PackLimits::kMaxControls);
    for (KvtSnapshot* each : {&read, &s}) {
        each->session.rawGpsPoints.clear();
        each->session.metricSeries.reset();
        each->modes.find(WorkMode::gpsFact)->track.points.clear();
    }
    EXPECT_EQ(read.toJson(), s.toJson());
}

}  // namespace
}  // namespace korvalt
