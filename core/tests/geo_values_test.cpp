/*
 * Pins the exact results of small geographic values: pixel arithmetic and hashing, octile length,
 * plausibility of a GPS point, great-circle distance and the local metre plane. Calculations are
 * compared with known numbers, and the plane is also checked by going to metres and back. Track
 * points travel from JSON text through parseJson and fromJson to toJson and dumpJsonLine, which
 * fixes both what is accepted on reading and the key order on writing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "base/iso8601.h"
#include "core/geo/haversine.h"
#include "core/geo/octile.h"
#include "core/geo/pixel.h"
#include "core/models/track_point.h"

namespace korvalt {
namespace {

TEST(GeoValuesTest, PixelArithmeticEqualityAndHash) {
    const Pixel d = Pixel{1, 2} - Pixel{3, 5};
    EXPECT_EQ(d, (Pixel{-2, -3}));
    // 0.0 and -0.0 compare equal, so the hash has to agree for them as well, or the set below
    // would hold two pixels instead of one.
    EXPECT_EQ((Pixel{0, 0}), (Pixel{-0.0, 0}));
    EXPECT_EQ((std::unordered_set<Pixel>{{0, 0}, {-0.0, 0}}.size()), 1u);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, so a pixel holding one does not even match a pixel built the same
    // way.
    EXPECT_FALSE((Pixel{nan, 0}) == (Pixel{nan, 0}));
    EXPECT_THROW(Pixel::fromJson(parseJson(R"({"x": 1})")), TypeError);
    EXPECT_THROW(Pixel::fromJson(parseJson(R"({"x": 1, "y": "2"})")), TypeError);
}

TEST(GeoValuesTest, OctileLength) {
    // The longer side plus (sqrt 2 - 1) times the shorter: 4 + 0.414214 * 3 = 5.242641, against 5
    // for the straight line.
    EXPECT_EQ(octileLength({0, 0}, {3, 4}), 5.242640687119286);
    EXPECT_EQ(octileLength({0, 0}, {5, 0}), 5.0);
}

TEST(GeoValuesTest, Plausibility) {
    struct Case {
        GpsPoint p;
        bool plausible;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cutoff lies just above 1e-9 degrees: 1e-9 still counts as zero, 2e-9 does not. One
    // coordinate away from zero is enough, with either sign, and NaN is refused.
    const Case cases[] = {{{0, 0}, false},
                          {{1e-9, 0}, false},
                          {{2e-9, 0}, true},
                          {{0, -0.5}, true},
                          {{nan, nan}, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.p.isPlausible(), c.plausible) << c.p.lat << "," << c.p.lon;
    }
}

TEST(GeoValuesTest, DistancesAndTheLocalPlane) {
    const GpsPoint a{10, 20};
    EXPECT_EQ(haversineM(a, a), 0.0);
    // The second point is exactly opposite the first, so the distance is half the circumference,
    // pi * 6371000 = 20015086.8 m. Rounding near this limit can push the haversine term past 1,
    // where an inverse sine gives NaN.
    const double antipodal = haversineM(a, {-10, -160});
    EXPECT_TRUE(std::isfinite(antipodal));
    EXPECT_NEAR(antipodal, 20015086.8, 1.0);
    EXPECT_EQ(gpsPathLengthM(std::span<const GpsPoint>{}), 0.0);
    EXPECT_EQ(gpsPathLengthM(std::span<const GpsPoint>{&a, 1}), 0.0);

    const GpsPoint reference{60, 25};
    const GpsPoint point{60.01, 25.03};
    const GpsPoint back = fromEnu(toEnu(point, reference), reference);
    EXPECT_NEAR(back.lat, point.lat, 1e-9);
    EXPECT_NEAR(back.lon, point.lon, 1e-9);
    // 1 degree of latitude is R * pi / 180 metres north.
    EXPECT_NEAR(toEnu({61, 25}, reference).north, 111194.93, 0.01);
}

TEST(TrackPointTest, WritesOnlyThePresentKeysInOrder) {
    const FixedOffsetZone utc{std::chrono::seconds{0}};
    // The text carries its own +03:00 offset, so 13:00 is written back as 10:00Z and the zone
    // argument plays no part.
    TrackPoint p = TrackPoint::fromJson(
        parseJson(R"({"lat": 1.5, "lon": 2, "t": "2024-05-01T13:00:00.000+03:00"})"), utc);
    EXPECT_FALSE(p.trustLevel.has_value());
    EXPECT_FALSE(p.accuracyM.has_value());
    EXPECT_EQ(dumpJsonLine(p.toJson()), R"({"lat":1.5,"lon":2.0,"t":"2024-05-01T10:00:00.000Z"})");

    p.trustLevel = GpsTrustLevel::weak;
    p.accuracyM = 4.5;
    EXPECT_EQ(
        dumpJsonLine(p.toJson()),
        R"({"lat":1.5,"lon":2.0,"t":"2024-05-01T10:00:00.000Z","trustLevel":"weak","accuracyM":4.5})");
}

TEST(TrackPointTest, ReadingGoodAndBadInput) {
    const FixedOffsetZone plus3{std::chrono::hours{3}};
    const auto read = [&](const char* text) {
        return TrackPoint::fromJson(parseJson(text), plus3);
    };
    // Without an offset in the text the zone argument decides: 13:00 at +3 hours is 10:00 UTC.
    EXPECT_EQ(formatIsoUtc(read(R"({"lat":0,"lon":0,"t":"2024-05-01T13:00:00"})").t),
              "2024-05-01T10:00:00.000Z");
    // An unusable trust level, whether in the wrong case or a number, reads as absent. A mistyped
    // accuracyM, by contrast, throws.
    EXPECT_FALSE(read(R"({"lat":0,"lon":0,"t":"2024-05-01T10:00:00Z","trustLevel":"WEAK"})")
                     .trustLevel.has_value());
    EXPECT_FALSE(read(R"({"lat":0,"lon":0,"t":"2024-05-01T10:00:00Z","trustLevel":2})")
                     .trustLevel.has_value());
    EXPECT_EQ(read(R"({"lat":0,"lon":0,"t":"2024-05-01T10:00:00Z","accuracyM":null})").accuracyM,
              std::nullopt);
    EXPECT_THROW(read(R"({"lat":"1","lon":0,"t":"2024-05-01T10:00:00Z"})"), TypeError);
    EXPECT_THROW(read(R"({"lat":1,"lon":0})"), TypeError);
    EXPECT_THROW(read(R"({"lat":1,"lon":0,"t":"yesterday"})"), FormatError);
    EXPECT_THROW(read(R"({"lat":1,"lon":0,"t":"2024-05-01T10:00:00Z","accuracyM":"5"})"),
                 TypeError);
}

}  // namespace
}  // namespace korvalt
