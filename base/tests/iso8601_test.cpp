#include "base/iso8601.h"

#include <gtest/gtest.h>

#include <random>

#include "base/errors.h"

namespace korvalt {
namespace {

using namespace std::chrono;

Instant at(int y, unsigned m, unsigned d, int hh, int mm, int ss, std::int64_t us = 0) {
    return Instant{sys_days{year{y} / month{m} / day{d}}.time_since_epoch() + hours{hh} +
                   minutes{mm} + seconds{ss} + microseconds{us}};
}

TEST(Iso8601Test, WritesMillisecondsAndMicrosecondsOnlyWhenNotZero) {
    struct Case {
        Instant t;
        const char* text;
    };
    const Case cases[] = {
        {at(2024, 5, 1, 10, 0, 0, 123456), "2024-05-01T10:00:00.123456Z"},
        {at(2024, 5, 1, 10, 0, 0, 123000), "2024-05-01T10:00:00.123Z"},
        {at(2024, 5, 1, 10, 0, 0), "2024-05-01T10:00:00.000Z"},
        {at(1969, 12, 31, 23, 59, 59, 999999), "1969-12-31T23:59:59.999999Z"},
        {at(2026, 8, 18, 12, 1, 30, 500000), "2026-08-18T12:01:30.500Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatIsoUtc(c.t), c.text);
        EXPECT_EQ(parseIsoInstant(c.text, FixedOffsetZone{hours{5}}), c.t) << c.text;
    }
    // Appending leaves what was there.
    std::string line = "t=";
    appendIsoUtc(line, at(2024, 5, 1, 10, 0, 0, 1000));
    EXPECT_EQ(line, "t=2024-05-01T10:00:00.001Z");
}

// Every instant the type holds is written as a text that reads back as it, in either reader: a
// year outside 0000-9999 signed and with six digits, out to the type's two ends; one microsecond
// past either end is no instant.
TEST(Iso8601Test, EveryInstantReadsBackAsWrittenOutToTheEndsOfTheType) {
    const FixedOffsetZone plus5{hours{5}};
    struct Case {
        const char* what;
        Instant t;
        const char* text;
    };
    const Case cases[] = {
        {"year 0", at(0, 1, 1, 0, 0, 0), "0000-01-01T00:00:00.000Z"},
        {"year -1", at(-1, 12, 31, 23, 59, 59, 7), "-000001-12-31T23:59:59.000007Z"},
        {"year 9999", at(9999, 12, 31, 23, 59, 59, 999000), "9999-12-31T23:59:59.999Z"},
        {"year 10000", at(10000, 1, 1, 0, 0, 0), "+010000-01-01T00:00:00.000Z"},
        {"year -10000", at(-10000, 2, 29, 12, 0, 0), "-010000-02-29T12:00:00.000Z"},
        {"the first instant", Instant::min(), "-290308-12-21T19:59:05.224192Z"},
        {"the last instant", Instant::max(), "+294247-01-10T04:00:54.775807Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatIsoUtc(c.t), c.text) << c.what;
        EXPECT_EQ(tryParseIsoInstant(c.text, plus5), c.t) << c.what;
        EXPECT_EQ(tryParseIsoInstantAssumeUtc(c.text), c.t) << c.what;
    }
    // The ends reached through an offset that brings a time from beyond them back in, and the
    // forms other writers use for such years (four digits after a sign, five without one).
    const Case readOnly[] = {
        {"the last instant an hour ahead", Instant::max(), "+294247-01-10T05:00:54.775807+01:00"},
        {"the first instant an hour behind", Instant::min(), "-290308-12-21T18:59:05.224192-01:00"},
        {"a signed four-digit year", at(-1, 12, 31, 0, 0, 0), "-0001-12-31T00:00:00Z"},
        {"an unsigned five-digit year", at(12345, 1, 2, 3, 4, 5), "12345-01-02T03:04:05Z"},
    };
    for (const Case& c : readOnly) {
        EXPECT_EQ(tryParseIsoInstant(c.text, plus5), c.t) << c.what;
    }
    for (const char* past : {"+294247-01-10T04:00:54.775808Z", "-290308-12-21T19:59:05.224191Z",
                             "+294247-01-10T03:00:54.775808-01:00", "+999999-01-01T00:00:00Z",
                             "-999999-12-31T23:59:59Z"}) {
        EXPECT_FALSE(tryParseIsoInstant(past, plus5).has_value()) << past;
        EXPECT_FALSE(tryParseIsoInstantAssumeUtc(past).has_value()) << past;
    }
    // A zone-less text is local time, which a zone moves by hours: near the ends it is refused
    // rather than moved past them.
    EXPECT_FALSE(tryParseIsoInstant("+294247-01-10T00:00:00", plus5).has_value());
    EXPECT_EQ(tryParseIsoInstant("+294247-01-07T05:00:00", plus5),
              Instant{sys_days{year{1970} / 1 / 1}} + days{106'751'988});

    // And everything between, at random.
    std::mt19937_64 random(98);
    for (int i = 0; i < 20'000; ++i) {
        const Instant t = instantFromEpochMicros(static_cast<std::int64_t>(random()));
        const std::string text = formatIsoUtc(t);
        ASSERT_EQ(tryParseIsoInstantAssumeUtc(text), t) << text;
    }
}

TEST(Iso8601Test, ReadsZoneOffsetsAndZonelessTextInTheGivenZone) {
    const FixedOffsetZone plus3{hours{3}};
    const Instant tenUtc = at(2024, 5, 1, 10, 0, 0);
    struct Case {
        const char* text;
        Instant expected;
    };
    const Case cases[] = {
        {"2024-05-01T13:00:00.000+03:00", tenUtc},
        {"2024-05-01T10:00:00.000Z", tenUtc},
        {"2024-05-01T10:00:00Z", tenUtc},
        {"2024-05-01T07:30:00-0230", tenUtc},
        {"2024-05-01T13:00:00", tenUtc},  // zone-less: local time UTC+3
        {"2024-05-01T13:00", tenUtc},
        {"2024-05-01T10:00:00.1234567Z", tenUtc + microseconds{123456}},
        {"20240501T1000Z", tenUtc},
        {"2024-05-01 13", tenUtc},
        {"2024-05-01T09:59:60Z", tenUtc},  // a leap second carries into the next minute
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseIsoInstant(c.text, plus3), c.expected) << c.text;
    }
}

TEST(Iso8601Test, RefusesImpossibleOrMalformedText) {
    const FixedOffsetZone utc{seconds{0}};
    for (const char* text :
         {"2024-02-30T00:00:00Z", "x", "", "2024-05-01", "2024-05-01T25:00:00Z",
          "2024-05-01T10:00:00.Z", "2024-05-01T10:00:00Zjunk", "2024-13-01T00:00:00Z",
          "2024-05-01T10:00:00+3", "2024-05-01t10:00:00Z", "+999999-01-01T00:00:00Z"}) {
        EXPECT_THROW(parseIsoInstant(text, utc), FormatError) << text;
        EXPECT_FALSE(tryParseIsoInstant(text, utc).has_value()) << text;
    }
    EXPECT_TRUE(tryParseIsoInstant("2024-02-29T00:00:00Z", utc).has_value());
}

TEST(Iso8601Test, AssumeUtcReadsZonelessTextAsUtc) {
    EXPECT_EQ(tryParseIsoInstantAssumeUtc("2024-05-01T10:00:00"), at(2024, 5, 1, 10, 0, 0));
}

TEST(LocalZoneTest, GapTakesItsEndAndOverlapTakesTheEarlierInstant) {
    // UTC+1 that becomes UTC+2 at 01:00Z on 31 March, and back to UTC+1 at 01:00Z on 27 Oct.
    const TransitionZone zone{
        hours{1}, {{at(2024, 3, 31, 1, 0, 0), hours{2}}, {at(2024, 10, 27, 1, 0, 0), hours{1}}}};
    // 02:30 local does not exist on 31 March; the gap ends at 03:00 local = 01:00Z.
    EXPECT_EQ(parseIsoInstant("2024-03-31T02:30:00", zone), at(2024, 3, 31, 1, 0, 0));
    // 02:30 local happens twice on 27 October: 00:30Z and 01:30Z.
    EXPECT_EQ(parseIsoInstant("2024-10-27T02:30:00", zone), at(2024, 10, 27, 0, 30, 0));
    EXPECT_EQ(parseIsoInstant("2024-07-01T12:00:00", zone), at(2024, 7, 1, 10, 0, 0));
    EXPECT_EQ(zone.toLocal(at(2024, 7, 1, 10, 0, 0)).time_since_epoch(),
              at(2024, 7, 1, 12, 0, 0).time_since_epoch());
}

}  // namespace
}  // namespace korvalt
