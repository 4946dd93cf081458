#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/iso8601.h"
#include "core/geo/gps_track_match.h"

namespace korvalt {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

const FixedOffsetZone kMatchUtcPlus3{hours{3}};

Instant at(const std::string& text) {
    return parseIsoInstant(text, kMatchUtcPlus3);
}

std::vector<TrackPoint> trackAt(const std::vector<std::string>& times) {
    std::vector<TrackPoint> out;
    for (const auto& t : times) {
        out.push_back({60.0, 25.0, at(t), std::nullopt, std::nullopt});
    }
    return out;
}

TEST(GpsTrackMatchTest, MatchesTheStartClockToTheTracksLocalDay) {
    struct Case {
        const char* name;
        std::vector<std::string> track;
        Duration startClock;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"same day, fixes from before the start",
         {"2024-05-01T09:55:00", "2024-05-01T10:00:00", "2024-05-01T11:05:00"},
         hours{10},
         "2024-05-01T10:00:00"},
        {"track over midnight, start after it",
         {"2024-05-01T23:50:00", "2024-05-02T00:20:00", "2024-05-02T00:30:05",
          "2024-05-02T01:30:00"},
         minutes{30},
         "2024-05-02T00:30:00"},
        {"start clock after the last fix on both days",
         {"2024-05-01T09:55:00", "2024-05-01T11:05:00"},
         hours{23},
         "2024-05-01T23:00:00"},
    };
    for (const auto& c : cases) {
        const auto track = trackAt(c.track);
        EXPECT_EQ(bestAbsoluteStartUtc(track, c.startClock, kMatchUtcPlus3), at(c.expected))
            << c.name;
    }
    EXPECT_FALSE(bestAbsoluteStartUtc({}, hours{10}, kMatchUtcPlus3).has_value());
}

TEST(GpsTrackMatchTest, StartClockRollsOverAndDropsFractions) {
    const Instant morning = at("2024-05-31T09:00:00");
    EXPECT_EQ(absoluteStartUtc(hours{25}, morning, 0, kMatchUtcPlus3), at("2024-06-01T01:00:00"));
    EXPECT_EQ(
        absoluteStartUtc(hours{10} + std::chrono::milliseconds{900}, morning, 1, kMatchUtcPlus3),
        at("2024-06-01T10:00:00"));
    // The local date decides the day, not the UTC date (01:00 local is 22:00Z the day before).
    EXPECT_EQ(absoluteStartUtc(hours{10}, at("2024-05-31T01:00:00"), 0, kMatchUtcPlus3),
              at("2024-05-31T10:00:00"));
}

TEST(GpsTrackMatchTest, DaylightSavingGapAndOverlapTakeTheEarliestValidInstant) {
    const auto utc = [](const char* text) { return *tryParseIsoInstantAssumeUtc(text); };
    // UTC+1 turns to UTC+2 at 02:00 local on 31 March and back at 03:00 local on 27 October.
    const TransitionZone zone{
        hours{1},
        {{utc("2024-03-31T01:00:00Z"), hours{2}}, {utc("2024-10-27T01:00:00Z"), hours{1}}}};
    const Duration clock = hours{2} + minutes{30};
    EXPECT_EQ(absoluteStartUtc(clock, utc("2024-03-31T10:00:00Z"), 0, zone),
              utc("2024-03-31T01:00:00Z"));
    EXPECT_EQ(absoluteStartUtc(clock, utc("2024-10-27T10:00:00Z"), 0, zone),
              utc("2024-10-27T00:30:00Z"));
}

TEST(GpsTrackMatchTest, SlicesTheRunBetweenStartAndFinish) {
    const auto track = trackAt({"2024-05-01T09:55:00", "2024-05-01T10:00:00", "2024-05-01T10:30:00",
                                "2024-05-01T11:00:00", "2024-05-01T11:00:00.001"});
    const auto times = [](const std::vector<TrackPoint>& points) {
        std::vector<Instant> out;
        for (const auto& p : points) {
            out.push_back(p.t);
        }
        return out;
    };

    EXPECT_EQ(times(sliceGpsTrack(track, hours{10}, hours{1}, kMatchUtcPlus3)),
              (std::vector<Instant>{at("2024-05-01T10:00:00"), at("2024-05-01T10:30:00"),
                                    at("2024-05-01T11:00:00")}));
    // Without a finish the run goes to the last fix; a finish without a start is ignored.
    EXPECT_EQ(sliceGpsTrack(track, hours{10}, std::nullopt, kMatchUtcPlus3).size(), 4u);
    EXPECT_EQ(sliceGpsTrack(track, std::nullopt, hours{1}, kMatchUtcPlus3).size(), 5u);
    // A start clock before the track keeps the track's own start.
    EXPECT_EQ(sliceGpsTrack(track, hours{9}, std::nullopt, kMatchUtcPlus3).size(), 5u);
    // A start after the last fix on both days leaves nothing.
    EXPECT_TRUE(sliceGpsTrack(track, hours{23}, hours{1}, kMatchUtcPlus3).empty());
    EXPECT_TRUE(sliceGpsTrack({}, hours{10}, hours{1}, kMatchUtcPlus3).empty());
    // A finish time as large as a duration holds does not overflow the window's end.
    EXPECT_EQ(sliceGpsTrack(track, hours{10}, Duration::max(), kMatchUtcPlus3).size(), 4u);
}

}  // namespace
}  // namespace korvalt
