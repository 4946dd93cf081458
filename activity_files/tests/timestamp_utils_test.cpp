#include "activity_files/parse/timestamp_utils.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/iso8601.h"

namespace korvalt {
namespace {

TEST(TimestampUtilsTest, ReadsZonelessTextAsUtcAndAppliesOffsets) {
    struct Case {
        const char* text;
        const char* utc;
    };
    const Case cases[] = {
        {"2024-05-01T10:00:00", "2024-05-01T10:00:00.000Z"},
        {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00.000Z"},
        {"2024-05-01T10:00:00z", "2024-05-01T10:00:00.000Z"},
        {"2024-05-01T10:00:00+02:00", "2024-05-01T08:00:00.000Z"},
        {"2024-05-01T10:00:00+0200", "2024-05-01T08:00:00.000Z"},
        {"2024-05-01T10:00:00-07:30", "2024-05-01T17:30:00.000Z"},
        {"2024-05-01 10:00", "2024-05-01T10:00:00.000Z"},
        {"20240501T100000", "2024-05-01T10:00:00.000Z"},
        {"2024-05-01T10:00:00.1234567Z", "2024-05-01T10:00:00.123456Z"},
        {"  \t2024-05-01T10:00:00Z \n", "2024-05-01T10:00:00.000Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00.000Z"},
        {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00.000Z"},
        {"2024-05-01T10:00:00,5 +01:00", "2024-05-01T09:00:00.500Z"},
        {"-0001-12-31T00:00:00Z", "-000001-12-31T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatIsoUtc(parseTimestampAssumeUtc(c.text)), c.utc) << c.text;
    }
}

TEST(TimestampUtilsTest, RefusesTextThatIsNotAnInstant) {
    for (const char* text : {"2024-05-01",  // a date alone has no time for the zone to follow
                             "2024-05-01T10:00:00+02",  // an hour-only offset
                             "", "  ", "2024-05-01t10:00:00Z",
                             "2023-02-29T00:00:00Z",  // not a leap year
                             "2024-02-30T10:00:00Z", "2024-13-01T00:00:00Z", "2024-00-10T00:00:00Z",
                             "2024-05-01T24:00:00Z", "2024-05-01T10:60:00Z", "2024-05-01T10:00:61Z",
                             "2024-05-01T10:00:00+99:99", "2024-05-01T10:00:00+24:00",
                             "+999999-01-01T00:00:00Z",  // beyond what an instant holds
                             "-999999-01-01T00:00:00Z", "2024-05-01T10:00:00.Z",
                             "2024-05-01T10:00:00Zjunk", "2024-05-01T10:00:00ZZ"}) {
        EXPECT_THROW(parseTimestampAssumeUtc(text), FormatError) << text;
        EXPECT_FALSE(tryParseTimestampAssumeUtc(text).has_value()) << text;
    }
}

// Out to the ends of what an instant holds, so that every time an activity brings in is written
// into the session as a text that reads back.
TEST(TimestampUtilsTest, AcceptsSixDigitYearsInsideTheRange) {
    EXPECT_TRUE(tryParseTimestampAssumeUtc("+294247-01-10T04:00:54.775807Z").has_value());
    EXPECT_FALSE(tryParseTimestampAssumeUtc("+294247-01-10T04:00:54.775808Z").has_value());
    EXPECT_TRUE(tryParseTimestampAssumeUtc("-290308-12-21T19:59:05.224192Z").has_value());
    EXPECT_FALSE(tryParseTimestampAssumeUtc("-290308-12-21T19:59:05.224191Z").has_value());
}

}  // namespace
}  // namespace korvalt
