/*
 * Turns JSON literals into participants through CompareParticipant::fromJson and checks where the
 * reader is lenient and where it is strict. The helper read parses a literal and converts it in
 * one step. Unusable times and misshapen lists count as absent, while a missing id or a mistyped
 * name, place or order throws TypeError.
 */
#include <gtest/gtest.h>

#include "core/models/compare_participant.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

CompareParticipant read(const char* text) {
    return CompareParticipant::fromJson(Json::parse(text));
}

TEST(CompareParticipantJsonTest, ReadsSplitsInControlOrderAndRoundsSeconds) {
    const auto p = read(R"({"id": "p-2", "athleteName": "Olga", "isMe": "true", "groupPlace": 2.9,
        "finishAtSec": 1.0625,
        "controls": [{"order": 3, "fromStartSec": 900}, {"order": 1, "fromStartSec": 310.25},
                     {"order": 2}, "junk"],
        "track": {"startClockSec": 36000,
                  "points": [{"lat": 59.9, "lon": 30.3, "t": "2026-06-01T10:00:00Z"},
                             {"lat": 59.9, "lon": 30.3, "t": "x"},
                             {"lat": 59.9, "lon": 30.3},
                             7,
                             {"lat": 59.901, "lon": 30.301, "t": "2026-06-01T10:00:05Z"}]},
        "startClockSec": 1})");
    EXPECT_EQ(p.athleteName, "Olga");
    EXPECT_FALSE(p.isMe);  // only the JSON true counts
    // A fractional place is cut, not rounded: 2.9 gives 2.
    EXPECT_EQ(p.groupPlace, 2);
    // 1.0625 s is 1062.5 ms, and the half goes up to 1063.
    EXPECT_EQ(p.finishAt, milliseconds(1063));
    // Sorted by order 1, 2, 3. Control 2 has no time but keeps its slot as zero, so later splits
    // stay aligned with their controls; "junk" adds no split.
    EXPECT_EQ(p.splits,
              (std::vector<Duration>{milliseconds(310250), Duration::zero(), seconds(900)}));
    ASSERT_EQ(p.trackPoints.size(), 2u);  // the unreadable fixes are skipped
    EXPECT_DOUBLE_EQ(p.trackPoints[1].lat, 59.901);
    // The clock inside the track wins over the top-level value of 1.
    EXPECT_EQ(p.startClock, seconds(36000));
}

TEST(CompareParticipantJsonTest, LenientTimesAndShapes) {
    struct Case {
        const char* json;
        std::optional<Duration> finishAt;
        std::optional<Duration> startClock;
        std::size_t splits;
    };
    // The top-level clock is used when the track has none. A finish of 1e300 s is dropped, and a
    // control with an unreadable time still counts as one split.
    const Case cases[] = {
        {R"({"id": "a", "isMe": true})", std::nullopt, std::nullopt, 0},
        {R"({"id": "a", "finishAtSec": "late", "controls": "none", "startClockSec": 60})",
         std::nullopt, seconds(60), 0},
        {R"({"id": "a", "track": {"points": []}, "startClockSec": 60})", std::nullopt, seconds(60),
         0},
        {R"({"id": "a", "track": [1], "finishAtSec": 1e300, "controls": [{"fromStartSec": "x"}]})",
         std::nullopt, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        const auto p = read(c.json);
        EXPECT_EQ(p.finishAt, c.finishAt) << c.json;
        EXPECT_EQ(p.startClock, c.startClock) << c.json;
        EXPECT_EQ(p.splits.size(), c.splits) << c.json;
        EXPECT_TRUE(p.trackPoints.empty()) << c.json;
    }
    EXPECT_TRUE(read(R"({"id": "a", "isMe": true})").isMe);
}

TEST(CompareParticipantJsonTest, MissingIdAndMistypedKeysFail) {
    // 3e10 is a number, yet it lies beyond the 32-bit integer range and is refused like a mistyped
    // place.
    for (const char* bad :
         {R"({"athleteName": "x"})", R"({"id": 5})", R"({"id": "a", "athleteName": 5})",
          R"({"id": "a", "groupPlace": "1"})", R"({"id": "a", "groupPlace": 3e10})",
          R"({"id": "a", "controls": [{"order": "1"}]})"}) {
        EXPECT_THROW(read(bad), TypeError) << bad;
    }
}

}  // namespace
}  // namespace korvalt
