/*
 * Byte counts and appended text are held against what the real writers produce for the same value,
 * so the expected lengths come from dump, dumpJsonLine and formatIsoUtc rather than from literals.
 * Numbers and strings are checked alone first, then a whole nested value, whose count of values is
 * compared with a parse of the written text. Refusals must match too, down to the message.
 */
#include "base/json_text_count.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/iso8601.h"
#include "base/tests/json_value_tally.h"

namespace korvalt {
namespace {

std::string written(double value) {
    return Json(value).dump();
}

// The bracket stands for text already in the buffer: appendJsonNumber has to add after it, and one
// that overwrote the buffer would lose a character of the number here.
std::string appended(double value) {
    std::string out = "[";
    appendJsonNumber(out, value);
    return out.substr(1);
}

// Every finite double prints as the writer prints it, counted and appended: the shortest form
// and its exceptions (integral values with ".0", exponents past 15 digits or below 1e-4, the
// sign of zero).
TEST(JsonTextCountTest, NumbersTakeTheWritersLength) {
    // These sit where the text changes form or length: 1e-4 and 9.9999e-5 lie on either side of
    // the lower exponent limit, and 0.30000000000000004 needs all 17 significant digits a double
    // can take.
    const double odd[] = {0.0,
                          -0.0,
                          1.0,
                          -1.0,
                          0.1,
                          1.0 / 3.0,
                          59.93,
                          1e-4,
                          9.9999e-5,
                          1e15,
                          1e16,
                          123456789012345678.0,
                          1e21,
                          1e308,
                          -1.7976931348623157e308,
                          5e-324,
                          2.2250738585072014e-308,
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::lowest(),
                          0.30000000000000004,
                          4.35,
                          3.0 + 1e-12};
    for (const double value : odd) {
        EXPECT_EQ(jsonNumberTextBytes(value), written(value).size()) << written(value);
        EXPECT_EQ(appended(value), written(value));
    }
    // Any bit pattern that is a finite number.
    std::mt19937_64 bits(20240501);
    for (int i = 0; i < 100'000; ++i) {
        const double value = std::bit_cast<double>(bits());
        // Patterns whose exponent bits are all ones, about 1 in 2048, are infinities or NaN and
        // have no JSON number form. The fixed seed gives the same sequence on every run, and
        // ASSERT stops at the first mismatch instead of reporting thousands.
        if (std::isfinite(value)) {
            ASSERT_EQ(jsonNumberTextBytes(value), written(value).size()) << written(value);
            ASSERT_EQ(appended(value), written(value));
        }
    }
    // Lengths change at 99 to 100 and with the sign, so -10 takes 3 bytes. The minimum has no
    // positive counterpart in std::int64_t, so negating it to count digits would overflow.
    const std::int64_t integers[] = {0,
                                     7,
                                     -7,
                                     10,
                                     -10,
                                     99,
                                     100,
                                     std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::int64_t>::min()};
    for (const std::int64_t value : integers) {
        EXPECT_EQ(jsonNumberTextBytes(value), Json(value).dump().size()) << value;
    }
    // This has 20 digits and does not fit std::int64_t; taken as signed it would count as -1.
    const std::uint64_t large = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(jsonNumberTextBytes(large), Json(large).dump().size());
}

// Strings take their quotes and escapes, counted and appended; text that is not UTF-8 is refused
// as the writer refuses it.
TEST(JsonTextCountTest, StringsTakeTheirEscapes) {
    // Built in a loop because the set begins with a NUL, which would end a C string literal at
    // once. Five of these have two-byte escapes and the other 27 take six bytes each, so with the
    // quotes the text is 5 * 2 + 27 * 6 + 2 = 174 bytes.
    std::string controls;
    for (int c = 0; c < 0x20; ++c) {
        controls += static_cast<char>(c);
    }
    const std::string texts[] = {
        "",
        "plain",
        controls,
        "\x7F del",
        R"(a "quoted": [leg], {x} \ 1, true, null)",
        "\u041A\u041F 3 \u2014 \t tab\nline",
        "\xF0\x9F\x8F\x83 emoji",
        std::string(16 * 1024, 'h'),
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(jsonStringTextBytes(text), Json(text).dump().size()) << Json(text).dump();
        std::string out;
        appendJsonString(out, text);
        EXPECT_EQ(out, Json(text).dump());
    }
    const std::string broken[] = {
        "\xC0\x80",          // an overlong form
        "\xED\xA0\x80",      // a surrogate
        "\xF5\x80\x80\x80",  // past U+10FFFF
        "ends in \xE2\x82",  // cut short
        "\x80 alone",        // a continuation byte alone
    };
    for (const std::string& text : broken) {
        std::string refusal;
        try {
            (void)Json(text).dump(-1, ' ', false, Json::error_handler_t::strict);
        } catch (const Json::type_error& e) {
            refusal = e.what();
        }
        // An empty refusal would mean the writer accepted the text, leaving nothing to compare the
        // counter and the appender with.
        ASSERT_FALSE(refusal.empty());
        try {
            (void)jsonStringTextBytes(text);
            ADD_FAILURE() << "counted: " << refusal;
        } catch (const Json::type_error& e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
        try {
            std::string out;
            appendJsonString(out, text);
            ADD_FAILURE() << "appended: " << refusal;
        } catch (const Json::type_error& e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
}

// A whole value: its bytes and its values as a reader of the text counts them; a NaN is refused
// naming where it stands, as dumpJsonLine refuses it.
TEST(JsonTextCountTest, CountsAValueAsItIsWrittenOnOneLine) {
    Json value = Json::object();
    value["kvtVersion"] = 2;
    value["empty"] = Json::object();
    value["none"] = Json::array();
    value["flags"] = Json::array({true, false, nullptr});
    value["numbers"] = Json::array({-0.0, 1e21, 5e-324, -12, std::uint64_t{1} << 63});
    value["nested"] = Json::object(
        {{"list", Json::array({Json::object({{"k\"ey", "v\u00e9"}}), Json::array({1})})}});
    value["\ttab key"] = "line\nbreak";
    const std::string text = dumpJsonLine(value);
    JsonTextCount count;
    countJsonText(value, count);
    testing::JsonValueTally reader;
    // The parse also proves that the text is valid JSON, since sax_parse returns false on an
    // error. In the tally "flags" adds four values, the array and its three elements, and its key
    // adds none.
    ASSERT_TRUE(Json::sax_parse(text, &reader));
    EXPECT_EQ(count.bytes, text.size());
    EXPECT_EQ(count.values, reader.values);

    value["nested"]["list"][1][0] = std::numeric_limits<double>::quiet_NaN();
    try {
        JsonTextCount refused;
        countJsonText(value, refused);
        ADD_FAILURE() << "counted";
    } catch (const JsonValueError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "JSON cannot hold a non-finite number at nested.list[1][0]");
    }
}

TEST(JsonTextCountTest, InstantsTakeTheLengthOfTheirText) {
    using namespace std::chrono;
    // Day -719528 is 0000-01-01 and day 2932897 is 10000-01-01, so their neighbours differ in the
    // width of the year. One microsecond before the epoch belongs to 1969-12-31: splitting off the
    // day must round down, not toward zero.
    const Instant instants[] = {
        Instant{},
        Instant{} + hours(474'000) + milliseconds(123),
        Instant{} + hours(474'000) + microseconds(123'456),
        Instant{} - days(800'000),    // before year 0
        Instant{} + days(3'000'000),  // past year 9999
        Instant{} - microseconds(1),
        // Each side of where the year's digits change, and the type's two ends.
        Instant{} - days(719'528),
        Instant{} - days(719'528) - microseconds(1),
        Instant{} + days(2'932'897) - microseconds(1000),
        Instant{} + days(2'932'897),
        Instant::min(),
        Instant::max(),
    };
    for (const Instant t : instants) {
        EXPECT_EQ(isoUtcTextBytes(t), formatIsoUtc(t).size()) << formatIsoUtc(t);
    }
}

}  // namespace
}  // namespace korvalt
