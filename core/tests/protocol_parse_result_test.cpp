/*
 * Checks the path a protocol result takes from JSON into course parameters:
 * ProtocolParseResult::fromJson reads it, then applyProtocolResultToParams writes it over a
 * CourseParamsState or throws ProtocolParseException. resultJson builds a valid document that the
 * tests then alter key by key, and someParams gives parameters that are already filled in, so a
 * kept value can be told from an overwritten one. Reading is strict about ids, places, orders and
 * codes, which raise TypeError, but lenient about times, which become empty. A failed apply must
 * leave the parameters as they were.
 */
#include "core/models/protocol_parse_result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/models/course_params.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

// Controls are numbered from 1, with codes from 31 and times 100 s apart, so control 2 has code 32
// and is reached at 200 s. Zero gives an empty controls array, not a missing key.
Json resultJson(int controls) {
    Json j = Json::parse(R"({"parserId": "sfr", "groupId": "M21", "athleteName": "Ivanov"})");
    j["controls"] = Json::array();
    for (int i = 1; i <= controls; ++i) {
        j["controls"].push_back({{"order", i}, {"code", 30 + i}, {"fromStartSec", 100 * i}});
    }
    return j;
}

// Three slots, so applying five controls has to grow the list. The 77 s on the second slot is no
// multiple of 100, so it cannot be mistaken for a time from resultJson.
CourseParamsState someParams() {
    CourseParamsState p;
    p.distanceKm = 4.2;
    p.startClock = 10h;
    p.finishAt = 3000s;
    p.finishLp = 35.0;
    p.syncControlCount(3, 25.0);
    p.slots[1].at = 77s;
    return p;
}

// The sizes are compared before the loop, which indexes both lists by the length of the first.
bool sameParams(const CourseParamsState& a, const CourseParamsState& b) {
    if (a.distanceKm != b.distanceKm || a.startClock != b.startClock || a.finishAt != b.finishAt ||
        a.finishLp != b.finishLp || a.slots.size() != b.slots.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.slots.size(); ++i) {
        if (a.slots[i].number != b.slots[i].number || a.slots[i].at != b.slots[i].at ||
            a.slots[i].lpPercent != b.slots[i].lpPercent) {
            return false;
        }
    }
    return true;
}

TEST(ProtocolParseResultTest, ReadsTheResultAndItsControls) {
    Json j = resultJson(2);
    j["distanceKm"] = 6.5;
    // The fraction is cut, not rounded: 37800.9 must read as 37800 s, which is 10:30 on the clock.
    j["startClockSec"] = 37800.9;
    j["finishAtSec"] = 2999;
    // A fractional place must not make the read fail, unlike the place given as text or as 1e12
    // further down.
    j["groupPlace"] = 3.7;
    j["controls"][0]["legPlaceInGroup"] = 2;
    const auto r = ProtocolParseResult::fromJson(j);
    EXPECT_EQ(r.groupId, "M21");
    EXPECT_EQ(r.distanceKm, 6.5);
    EXPECT_EQ(r.startClock, Duration(37800s));
    EXPECT_EQ(r.finishAt, Duration(2999s));
    ASSERT_EQ(r.controls.size(), 2u);
    EXPECT_EQ(r.controls[1].order, 2);
    EXPECT_EQ(r.controls[1].code, 32);
    EXPECT_EQ(r.controls[1].fromStart, Duration(200s));
}

// A time that is missing, null, of the wrong type or too large reads as no value instead of
// throwing. Truncation goes toward zero: -3.5 gives -3, where rounding down would give -4.
TEST(ProtocolParseResultTest, SecondsNeverFailAndTruncate) {
    const struct {
        const char* value;  // nullptr: key missing
        std::optional<Duration> expected;
    } cases[] = {
        {"754.9", 754s},        {"-3.5", -3s},           {"\"754\"", std::nullopt},
        {"null", std::nullopt}, {nullptr, std::nullopt}, {"1e300", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto& c : cases) {
        Json kp = {{"order", 1}, {"code", 31}};
        if (c.value != nullptr) {
            kp["fromStartSec"] = Json::parse(c.value);
            // The leg time gets the same odd values, so reading it must not throw either, though
            // the comparison below looks at fromStart.
            kp["legTimeSec"] = Json::parse(c.value);
        }
        EXPECT_EQ(ProtocolKp::fromJson(kp).fromStart, c.expected)
            << (c.value ? c.value : "missing");
    }
}

TEST(ProtocolParseResultTest, MistypedOrOutOfRangeKeysAreTypeErrors) {
    // Both lambdas change one key of an otherwise valid one-control result, so a TypeError can be
    // put down to that key.
    const auto withTop = [](const char* key, const char* value) {
        Json j = resultJson(1);
        j[key] = Json::parse(value);
        return j;
    };
    const auto withKp = [](const char* key, const char* value) {
        Json j = resultJson(1);
        j["controls"][0][key] = Json::parse(value);
        return j;
    };
    // 1e12 and 1e300 are numbers but do not fit a 32-bit integer. The controls key is tried both
    // as an object and as an array whose item is not an object.
    const Json bad[] = {
        withTop("groupPlace", "\"3\""), withTop("lastLegPlaceInGroup", "1e12"),
        withTop("groupId", "5"),        withTop("parserId", "null"),
        withTop("athleteName", "[]"),   withTop("distanceKm", "\"6\""),
        withTop("controls", "{}"),      withTop("controls", "[1]"),
        withKp("order", "1e300"),       withKp("code", "\"31\""),
        withKp("order", "null"),        withKp("cumulativePlaceInGroup", "\"x\""),
    };
    for (const Json& j : bad) {
        EXPECT_THROW(ProtocolParseResult::fromJson(j), TypeError) << j.dump();
    }
}

// Matching is case sensitive, and an unknown, empty or absent name falls back to fetchFailed
// rather than throwing.
TEST(ProtocolParseFailTest, FromNameMatchesExactNamesOnly) {
    EXPECT_EQ(protocolParseFailFromName("groupAmbiguous"), ProtocolParseFail::groupAmbiguous);
    EXPECT_EQ(protocolParseFailFromName("unknownParser"), ProtocolParseFail::unknownParser);
    EXPECT_EQ(protocolParseFailFromName("GroupAmbiguous"), ProtocolParseFail::fetchFailed);
    EXPECT_EQ(protocolParseFailFromName(""), ProtocolParseFail::fetchFailed);
    EXPECT_EQ(protocolParseFailFromName(std::nullopt), ProtocolParseFail::fetchFailed);
}

TEST(ApplyProtocolResultTest, WritesTimingAndLeavesWhatTheProtocolLacks) {
    CourseParamsState params = someParams();
    Json j = resultJson(5);
    // One time is removed and the next becomes text; both must leave their slot without a time,
    // while the slot itself still gets its control code as number.
    j["controls"][2].erase("fromStartSec");
    j["controls"][3]["fromStartSec"] = "n/a";
    applyProtocolResultToParams(true, true, 5, params, ProtocolParseResult::fromJson(j));

    // No finish, start clock or length in the protocol: the typed ones stay.
    EXPECT_EQ(params.finishAt, Duration(3000s));
    EXPECT_EQ(params.startClock, Duration(10h));
    EXPECT_EQ(params.distanceKm, 4.2);
    EXPECT_EQ(params.finishLp, 35.0);
    ASSERT_EQ(params.slots.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(params.slots[i].number, 31 + static_cast<int>(i));
    }
    EXPECT_EQ(params.slots[0].at, Duration(100s));
    EXPECT_EQ(params.slots[2].at, std::nullopt);
    EXPECT_EQ(params.slots[3].at, std::nullopt);
    EXPECT_EQ(params.slots[4].at, Duration(500s));
    // Route stretches stay; appended slots get the default.
    EXPECT_EQ(params.slots[0].lpPercent, 25.0);
    EXPECT_EQ(params.slots[4].lpPercent, kDefaultStretchLp);

    // A second apply to the same parameters shows that values the protocol does give replace the
    // typed ones: the finish goes from 3000 s to 2400 s, with the half second cut, and the length
    // from 4.2 to 7.
    j["finishAtSec"] = 2400.5;
    j["startClockSec"] = 36000;
    j["distanceKm"] = 7;
    applyProtocolResultToParams(true, true, 5, params, ProtocolParseResult::fromJson(j));
    EXPECT_EQ(params.finishAt, Duration(2400s));
    EXPECT_EQ(params.startClock, Duration(10h));
    EXPECT_EQ(params.distanceKm, 7.0);
}

TEST(ApplyProtocolResultTest, FailuresNameTheirKindAndChangeNothing) {
    // The orders become 1, 3, 2. The count still matches, but the item at zero-based index 1
    // carries order 3, hence "order 3 at 1".
    Json swapped = resultJson(3);
    swapped["controls"][1]["order"] = 3;
    swapped["controls"][2]["order"] = 2;
    // The mismatch text puts the protocol's count before the course's. The third case lacks a
    // finish and also has no controls; it pins that the start and finish check wins over
    // emptyCourse.
    const struct {
        bool hasStart;
        bool hasFinish;
        int count;
        Json result;
        ProtocolParseFail kind;
        std::optional<std::string> details;
    } cases[] = {
        {true, true, 8, resultJson(7), ProtocolParseFail::kpCountMismatch, "7 != 8"},
        {true, true, 3, swapped, ProtocolParseFail::kpCountMismatch, "order 3 at 1"},
        {true, false, 0, resultJson(0), ProtocolParseFail::missingStartFinish, std::nullopt},
        {false, true, 3, resultJson(3), ProtocolParseFail::missingStartFinish, std::nullopt},
        {true, true, 0, resultJson(0), ProtocolParseFail::emptyCourse, std::nullopt},
    };
    for (const auto& c : cases) {
        CourseParamsState params = someParams();
        // Copied before the call, because a check made after the first write would leave the
        // parameters half changed when it throws.
        const CourseParamsState before = params;
        try {
            applyProtocolResultToParams(c.hasStart, c.hasFinish, c.count, params,
                                        ProtocolParseResult::fromJson(c.result));
            ADD_FAILURE() << "no exception for " << c.count;
        } catch (const ProtocolParseException& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.details(), c.details);
        }
        EXPECT_TRUE(sameParams(params, before));
    }
}

TEST(ApplyProtocolResultTest, ExceptionTextCarriesKindAndDetails) {
    EXPECT_STREQ(ProtocolParseException(ProtocolParseFail::kpCountMismatch, "7 != 8").what(),
                 "ProtocolParseException(kpCountMismatch: 7 != 8)");
    EXPECT_STREQ(ProtocolParseException(ProtocolParseFail::emptyCourse).what(),
                 "ProtocolParseException(emptyCourse)");
}

}  // namespace
}  // namespace korvalt
