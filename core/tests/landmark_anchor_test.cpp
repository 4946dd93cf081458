/*
 * Checks the stored JSON form and the value rules of landmark anchors and find attempts, along
 * with the mapping from GPS trust to landmark usage and the picking of a track fix for a moment in
 * time. The anchor tests build values in memory, write them with toJson and read them back with
 * fromJson, so writer and reader are held to each other. Literal JSON then pins what a round trip
 * cannot show: exact key order and number text, defaults for absent keys, and which bad inputs
 * throw. TypeError stands for a missing value or one of the wrong kind or size, FormatError for a
 * string that does not parse as a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/iso8601.h"
#include "core/geo/gps_anchor_stamp.h"
#include "core/models/landmark_anchor.h"
#include "core/models/landmark_find_attempt.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Zero offset passed to each fromJson call; the valid timestamps in these tests carry Z or their
// own offset.
const FixedOffsetZone kAnchorUtc{seconds{0}};
// A whole second, so its written form ends in .000Z; tests that need a fraction add it themselves.
const Instant kCreated = instantFromEpochMicros(1'714'557'600'000'000);  // 2024-05-01T10:00:00Z
// Must differ from {0, 0}, which the anchor treats as having no position yet.
const GpsPoint kPlace{60.1, 25.2};

// Keeps the order in which the object yields its keys. Callers compare whole vectors, so a change
// in the order of writing fails just as a missing key does.
std::vector<std::string> anchorKeysOf(const Json& j) {
    std::vector<std::string> out;
    for (const auto& [key, value] : j.items()) {
        out.push_back(key);
    }
    return out;
}

// Goes through text rather than handing the Json object straight over, so number and time
// formatting are part of the round trip.
LandmarkAnchor readBack(const LandmarkAnchor& lm) {
    return LandmarkAnchor::fromJson(parseJson(dumpJson(lm.toJson())), kAnchorUtc);
}

// With no explicit values, {0, 0} gives ownPlanned and pending, while a real position gives
// gpsStamped and found.
TEST(LandmarkAnchorTest, PlanKindAndFindStatusFollowThePositionAtConstruction) {
    const LandmarkAnchor planned(1, {0, 0}, {10, 20}, kCreated, LandmarkUsage::validation);
    EXPECT_EQ(planned.planKind, LandmarkPlanKind::ownPlanned);
    EXPECT_EQ(planned.findStatus, LandmarkFindStatus::pending);
    const LandmarkAnchor stamped(2, kPlace, {10, 20}, kCreated, LandmarkUsage::inTransform);
    EXPECT_EQ(stamped.planKind, LandmarkPlanKind::gpsStamped);
    EXPECT_EQ(stamped.findStatus, LandmarkFindStatus::found);
    EXPECT_EQ(stamped.key(), "L2");
    // Fixed once made: a later position does not change them.
    const auto moved = planned.copyWith({.gps = kPlace});
    EXPECT_EQ(moved.planKind, LandmarkPlanKind::ownPlanned);
    EXPECT_EQ(moved.findStatus, LandmarkFindStatus::pending);
}

// Optional keys are left out when the reader can restore them. A plain stamped landmark needs
// neither planKind nor findStatus, since its non-zero position already implies gpsStamped and
// found.
TEST(LandmarkAnchorTest, WritesHuntKeysOnlyForHuntData) {
    struct Case {
        const char* name;
        LandmarkAnchor landmark;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> base{"id", "gps", "pixel", "createdAtUtc", "usage", "enabled"};
    // Hunt keys come after the base keys, so appending them gives the expected order as well as
    // the set.
    const auto with = [&](std::vector<std::string> extra) {
        auto out = base;
        out.insert(out.end(), extra.begin(), extra.end());
        return out;
    };
    const LandmarkAnchor stamped(2, kPlace, {10, 20}, kCreated, LandmarkUsage::inTransform);
    const LandmarkAnchor planned(3, {0, 0}, {5, 6}, kCreated, LandmarkUsage::validation,
                                 {.sequence = 3});
    // findStatus is absent where the landmark is found and has a position, as in the found target
    // row, and written for a pending target or one found at {0, 0}.
    const Case cases[] = {
        {"plain stamped landmark", stamped, base},
        {"planned target", planned, with({"planKind", "findStatus", "sequence"})},
        {"found target",
         planned.copyWith({.gps = kPlace,
                           .findStatus = LandmarkFindStatus::found,
                           .foundAtUtc = kCreated + seconds{90}}),
         with({"planKind", "sequence", "foundAtUtc"})},
        {"stamped landmark with a hint", stamped.copyWith({.hintText = "by the boulder"}),
         with({"planKind", "hintText"})},
        // Neither reads back from "gps" alone, so both keys are written.
        {"stamped landmark whose position was cleared", stamped.copyWith({.gps = GpsPoint{0, 0}}),
         with({"planKind", "findStatus"})},
        {"target found without a position",
         planned.copyWith({.findStatus = LandmarkFindStatus::found}),
         with({"planKind", "findStatus", "sequence"})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(anchorKeysOf(c.landmark.toJson()), c.keys) << c.name;
        // The key list alone would not show a loss; equality after reading proves that each
        // omitted key was recoverable.
        EXPECT_EQ(readBack(c.landmark), c.landmark) << c.name;
    }
    // An empty hint is no hint on disk.
    const auto emptyHint = stamped.copyWith({.hintText = ""});
    EXPECT_EQ(anchorKeysOf(emptyHint.toJson()), base);
    EXPECT_FALSE(readBack(emptyHint).hintText.has_value());

    EXPECT_EQ(planned.toJson()["planKind"], "ownPlanned");
    EXPECT_EQ(planned.toJson()["findStatus"], "pending");
    EXPECT_EQ(planned.toJson()["sequence"], 3);
}

TEST(LandmarkAnchorTest, RoundTripsEveryField) {
    // Explicit options beat what the position implies: kPlace alone would give gpsStamped, but
    // ownPlanned is kept. The 123456 microseconds check that no digits are lost.
    const LandmarkAnchor lm(7, kPlace, {1.5, 2.5}, kCreated + std::chrono::microseconds{123456},
                            LandmarkUsage::rejected,
                            {.accuracyM = 4.5,
                             .trustLevel = GpsTrustLevel::bad,
                             .enabled = false,
                             .residualM = 12.25,
                             .planKind = LandmarkPlanKind::ownPlanned,
                             .findStatus = LandmarkFindStatus::found,
                             .sequence = 2,
                             .foundAtUtc = kCreated + seconds{60},
                             .hintText = "Stone"});
    EXPECT_EQ(readBack(lm), lm);
    // Pins the exact text. The fraction takes six digits for .123456 but three for a whole second,
    // and findStatus is missing because found follows from the position.
    EXPECT_EQ(dumpJsonLine(lm.toJson()),
              R"({"id":7,"gps":{"lat":60.1,"lon":25.2},"pixel":{"x":1.5,"y":2.5},)"
              R"("createdAtUtc":"2024-05-01T10:00:00.123456Z","accuracyM":4.5,"trustLevel":"bad",)"
              R"("usage":"rejected","enabled":false,"residualM":12.25,"planKind":"ownPlanned",)"
              R"("sequence":2,"foundAtUtc":"2024-05-01T10:01:00.000Z","hintText":"Stone"})");
}

TEST(LandmarkAnchorTest, ReadsLenientlyWhereTheFormatAllows) {
    const auto read = [](const char* text) {
        return LandmarkAnchor::fromJson(parseJson(text), kAnchorUtc);
    };
    // 13:00 at +03:00 is 10:00 UTC, hence kCreated. Fractions are cut, not rounded: 4.9 reads as 4
    // and 2.7 as 2. Enum names match by case, so "Found" is unknown and the status falls back to
    // the pending implied by {0, 0}; the mistyped planKind falls back the same way to ownPlanned.
    const LandmarkAnchor lm = read(
        R"({"gps": {"lat": 0, "lon": 0}, "pixel": {"x": 1, "y": 2},
            "createdAtUtc": "2024-05-01T13:00:00+03:00", "usage": "x", "planKind": 5,
            "findStatus": "Found", "hintText": "", "foundAtUtc": 12, "trustLevel": "great",
            "id": 4.9, "sequence": 2.7, "unknown": true})");
    EXPECT_EQ(lm.id, 4);
    EXPECT_EQ(lm.sequence, 2);
    EXPECT_EQ(lm.createdAtUtc, kCreated);
    EXPECT_EQ(lm.usage, LandmarkUsage::validation);
    EXPECT_EQ(lm.planKind, LandmarkPlanKind::ownPlanned);
    EXPECT_EQ(lm.findStatus, LandmarkFindStatus::pending);
    EXPECT_FALSE(lm.hintText.has_value());
    EXPECT_FALSE(lm.foundAtUtc.has_value());
    // An unknown trust name leaves the field unset here, whereas a find attempt reads an unusable
    // trust as lost.
    EXPECT_FALSE(lm.trustLevel.has_value());
    EXPECT_TRUE(lm.enabled);
    // An absent id reads as 0, though an id of the wrong type throws.
    EXPECT_EQ(read(R"({"gps": {"lat": 1, "lon": 2}, "pixel": {"x": 1, "y": 2},
                       "createdAtUtc": "2024-05-01T10:00:00Z"})")
                  .id,
              0);
}

TEST(LandmarkAnchorTest, RefusesMissingAndMistypedValues) {
    // Object body without braces, so that each case can append one bad member. Where that member
    // repeats createdAtUtc, the case relies on the parser letting the later value win.
    const std::string good =
        R"("gps": {"lat": 1, "lon": 2}, "pixel": {"x": 1, "y": 2}, "createdAtUtc": "2024-05-01T10:00:00Z")";
    // The large numbers, 1e12 and -3e10, lie outside the 32-bit range and are refused, unlike a
    // small fraction such as 4.9, which is merely cut.
    const std::vector<std::string> typeErrors = {
        R"({"pixel": {"x": 1, "y": 2}, "createdAtUtc": "2024-05-01T10:00:00Z"})",
        R"({"gps": {"lat": 1, "lon": 2}, "createdAtUtc": "2024-05-01T10:00:00Z"})",
        R"({"gps": {"lat": 1, "lon": 2}, "pixel": {"x": 1, "y": 2}})",
        "{" + good + R"(, "id": 1e12})",
        "{" + good + R"(, "id": "3"})",
        "{" + good + R"(, "sequence": -3e10})",
        "{" + good + R"(, "enabled": 1})",
        "{" + good + R"(, "accuracyM": "4"})",
        "{" + good + R"(, "createdAtUtc": 5})",
        R"([1, 2])",
    };
    for (const auto& text : typeErrors) {
        EXPECT_THROW(LandmarkAnchor::fromJson(parseJson(text), kAnchorUtc), TypeError) << text;
    }
    // The value has the right type, a string, but is no timestamp, so the error kind changes.
    EXPECT_THROW(LandmarkAnchor::fromJson(parseJson("{" + good + R"(, "createdAtUtc": "soon"})"),
                                          kAnchorUtc),
                 FormatError);
}

TEST(LandmarkAnchorTest, CopyWithKeepsWhatIsNotGiven) {
    const LandmarkAnchor planned(3, {0, 0}, {5, 6}, kCreated, LandmarkUsage::validation,
                                 {.sequence = 3, .hintText = "north side"});
    // The position stays {0, 0}; the status is taken as given and planKind is not worked out
    // again.
    const auto found = planned.copyWith({.findStatus = LandmarkFindStatus::found});
    EXPECT_EQ(found.planKind, LandmarkPlanKind::ownPlanned);
    EXPECT_EQ(found.sequence, 3);
    EXPECT_EQ(found.hintText, "north side");
    // An unset field means "keep", so removing a hint needs its own flag, and the flag wins over a
    // hint given in the same call.
    EXPECT_FALSE(planned.copyWith({.hintText = "x", .clearHintText = true}).hintText.has_value());
    EXPECT_EQ(planned.copyWith({.hintText = "x"}).hintText, "x");
}

// The strict column lowers weak, bad and lost by one step, for example weak from inTransform to
// validation. Good trust and absent trust give the same result in both modes.
TEST(LandmarkAnchorTest, UsageFollowsTrust) {
    struct Case {
        std::optional<GpsTrustLevel> trust;
        LandmarkUsage lenient;
        LandmarkUsage strict;
    };
    const Case cases[] = {
        {GpsTrustLevel::ok, LandmarkUsage::inTransform, LandmarkUsage::inTransform},
        {GpsTrustLevel::weak, LandmarkUsage::inTransform, LandmarkUsage::validation},
        {GpsTrustLevel::bad, LandmarkUsage::validation, LandmarkUsage::rejected},
        {GpsTrustLevel::lost, LandmarkUsage::validation, LandmarkUsage::rejected},
        {std::nullopt, LandmarkUsage::rejected, LandmarkUsage::rejected},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(landmarkUsageForTrust(c.trust, true), c.lenient);
        EXPECT_EQ(landmarkUsageForTrust(c.trust, false), c.strict);
    }
    // The printable form carries the type name, while JSON holds the bare enumerator name.
    EXPECT_EQ(enumPrintable(LandmarkUsage::inTransform), "LandmarkUsage.inTransform");
}

TEST(GpsAnchorStampTest, TakesTheNearestFixWithItsAge) {
    const Instant stamp = kCreated + seconds{100};
    // Puts the wanted fix between two neighbours 30 seconds away, in time order. Their position
    // and accuracy differ, so picking the wrong point shows up in the checks.
    const auto track = [](Instant fix, std::optional<GpsTrustLevel> trust) {
        return std::vector<TrackPoint>{
            {1.0, 1.0, fix - seconds{30}, GpsTrustLevel::ok, 3.0},
            {kPlace.lat, kPlace.lon, fix, trust, 7.5},
            {2.0, 2.0, fix + seconds{30}, GpsTrustLevel::ok, 3.0},
        };
    };
    // The fix is 2.9 s before the stamp and the next nearest 27.1 s after it. The age is cut to 2
    // whole seconds, and a fix without trust comes back as weak.
    const auto before = resolveGpsAnchorStamp(stamp, track(stamp - milliseconds{2900}, {}));
    // Stops the test here if nothing was found, since the lines below dereference the result.
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->ageSec, 2);
    EXPECT_EQ(before->gps, kPlace);
    EXPECT_EQ(before->trust, GpsTrustLevel::weak);
    EXPECT_EQ(before->accuracyM, 7.5);
    EXPECT_TRUE(before->fromTrack);

    const auto after =
        resolveGpsAnchorStamp(stamp, track(stamp + milliseconds{2900}, GpsTrustLevel::bad));
    // A fix later than the stamp has a negative age, cut toward zero: -2.9 gives -2, not -3.
    EXPECT_EQ(after->ageSec, -2);
    EXPECT_EQ(after->trust, GpsTrustLevel::bad);
    EXPECT_FALSE(resolveGpsAnchorStamp(stamp, {}).has_value());
}

TEST(LandmarkFindAttemptTest, RoundTripsAndReadsDefaults) {
    LandmarkFindAttempt a;
    a.landmarkId = 3;
    a.evaluatedLandmarkId = 4;
    a.atUtc = kCreated;
    a.stampGps = kPlace;
    a.trust = GpsTrustLevel::weak;
    a.accuracyM = 25.0;
    a.residualM = 30.0;
    a.excessM = 5.0;
    a.orderViolation = true;
    // countedAsHit is written even when false, and whole doubles keep their decimal, as in 25.0.
    EXPECT_EQ(dumpJsonLine(a.toJson()),
              R"({"landmarkId":3,"evaluatedLandmarkId":4,"atUtc":"2024-05-01T10:00:00.000Z",)"
              R"("stampGps":{"lat":60.1,"lon":25.2},"trust":"weak","accuracyM":25.0,)"
              R"("residualM":30.0,"excessM":5.0,"countedAsHit":false,"orderViolation":true})");
    EXPECT_EQ(LandmarkFindAttempt::fromJson(a.toJson(), kAnchorUtc), a);

    // Leaves out the optional members to show their defaults; the mistyped trust becomes lost
    // instead of throwing.
    const auto minimal = LandmarkFindAttempt::fromJson(
        parseJson(R"({"landmarkId": 3.8, "evaluatedLandmarkId": 3, "atUtc": "2024-05-01T10:00:00Z",
                      "stampGps": {"lat": 1, "lon": 2}, "trust": 7})"),
        kAnchorUtc);
    EXPECT_EQ(minimal.landmarkId, 3);
    EXPECT_EQ(minimal.trust, GpsTrustLevel::lost);
    EXPECT_EQ(minimal.excessM, 0.0);
    EXPECT_FALSE(minimal.countedAsHit);
    EXPECT_FALSE(minimal.accuracyM.has_value());
}

TEST(LandmarkFindAttemptTest, RefusesMissingAndMistypedValues) {
    // Supplies the required time and position for cases that test another member; the two cases
    // without it each drop one of them.
    const std::string rest = R"("atUtc": "2024-05-01T10:00:00Z", "stampGps": {"lat": 1, "lon": 2})";
    // A missing landmarkId throws here, in contrast to the anchor's id, which defaults to 0.
    const std::vector<std::string> typeErrors = {
        R"({"landmarkId": "3", "evaluatedLandmarkId": 3, )" + rest + "}",
        R"({"evaluatedLandmarkId": 3, )" + rest + "}",
        R"({"landmarkId": 3, "evaluatedLandmarkId": 1e10, )" + rest + "}",
        R"({"landmarkId": 3, "evaluatedLandmarkId": 3, "stampGps": {"lat": 1, "lon": 2}})",
        R"({"landmarkId": 3, "evaluatedLandmarkId": 3, "atUtc": "2024-05-01T10:00:00Z"})",
        R"({"landmarkId": 3, "evaluatedLandmarkId": 3, "excessM": "1", )" + rest + "}",
        R"({"landmarkId": 3, "evaluatedLandmarkId": 3, "countedAsHit": 1, )" + rest + "}",
    };
    for (const auto& text : typeErrors) {
        EXPECT_THROW(LandmarkFindAttempt::fromJson(parseJson(text), kAnchorUtc), TypeError) << text;
    }
    EXPECT_THROW(LandmarkFindAttempt::fromJson(
                     parseJson(R"({"landmarkId": 3, "evaluatedLandmarkId": 3, "atUtc": "noon",
                                   "stampGps": {"lat": 1, "lon": 2}})"),
                     kAnchorUtc),
                 FormatError);
}

}  // namespace
}  // namespace korvalt
