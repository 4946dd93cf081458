/*
 * Small literal documents go through the strict and lenient accessors, the reader that names
 * paths, the two writers and the nesting check. The tests keep three kinds of error apart:
 * TypeError for a missing key or a value of the wrong type or range, FormatError for text that
 * cannot be parsed, and JsonValueError for a value the writers refuse. Each test builds its own
 * input, so they can run in any order.
 */
#include "base/json.h"

#include "base/iso8601.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace korvalt {
namespace {

const FixedOffsetZone kUtc{std::chrono::seconds{0}};

TEST(JsonTest, StrictAccessorsFailOnWrongTypesAndMissingRequiredKeys) {
    const Json j = parseJson(R"({"n": 1.5, "s": "x", "b": true, "nul": null, "i": 7})");
    EXPECT_DOUBLE_EQ(json::requireDouble(j, "n"), 1.5);
    EXPECT_DOUBLE_EQ(json::requireDouble(j, "i"), 7.0);
    EXPECT_EQ(json::requireString(j, "s"), "x");
    EXPECT_TRUE(json::requireBool(j, "b"));
    // A null and an absent key both read as empty through the optional accessors, while a value of
    // another type still throws. The required ones refuse null as a wrong type.
    EXPECT_FALSE(json::optionalDouble(j, "nul").has_value());
    EXPECT_FALSE(json::optionalString(j, "missing").has_value());

    EXPECT_THROW(json::requireDouble(j, "s"), TypeError);
    EXPECT_THROW(json::optionalString(j, "n"), TypeError);
    EXPECT_THROW(json::requireBool(j, "nul"), TypeError);
    EXPECT_THROW(json::requireString(j, "missing"), TypeError);
    EXPECT_THROW(json::optionalArray(j, "s"), TypeError);
    EXPECT_THROW(json::requireDouble(Json::array(), "n"), TypeError);
}

// An accessor's error names the key alone; read as a document, it names the key's path from the
// document's top, through lists by index. A document that does not hold the object keeps the key.
TEST(JsonTest, ADocumentsReaderNamesTheKeyByItsPath) {
    const Json doc = parseJson(R"({"a": {"b": [{"c": 1}, {"c": {"d": "x"}}]}, "top": "y"})");
    // Bind a reference, not a copy: the reader knows the object by its identity within doc, not by
    // its contents. The last case shows it, where an equal {"d": "x"} parsed apart gets the bare
    // key. The const operator[] does not check for a missing key, so this path must exist in the
    // literal.
    const Json& deep = doc["a"]["b"][1]["c"];
    const auto messageOf = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const TypeError& e) {
            return std::string(e.what());
        }
        // A read that does not throw then shows up as a mismatch with the expected message.
        return std::string("no error");
    };
    EXPECT_EQ(messageOf([&] { json::requireDouble(deep, "d"); }), R"(Expected a number at "d")");
    const struct {
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {[&] { json::requireDouble(deep, "d"); }, R"(Expected a number at "a.b[1].c.d")"},
        {[&] { json::requireInteger<int>(deep, "d"); },
         R"(Expected an integer in range at "a.b[1].c.d")"},
        {[&] { json::requireDouble(doc["a"]["b"][0], "e"); }, R"(Missing required key "a.b[0].e")"},
        {[&] { json::requireBool(doc, "top"); }, R"(Expected a boolean at "top")"},
        {[&] { json::requireDouble(parseJson(R"({"d": "x"})"), "d"); },
         R"(Expected a number at "d")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(messageOf([&] { json::readDocument(doc, [&] { c.read(); }); }), c.message);
    }
}

TEST(JsonTest, StringListsMustHoldTextOnly) {
    const Json j = parseJson(R"({"os": ["windows", "android"], "bad": ["windows", 1],
                                 "text": "windows", "nul": null})");
    EXPECT_EQ(json::requireStringList(j, "os"), (std::vector<std::string>{"windows", "android"}));
    EXPECT_FALSE(json::optionalStringList(j, "nul").has_value());
    EXPECT_THROW(json::requireStringList(j, "bad"), TypeError);
    EXPECT_THROW(json::optionalStringList(j, "text"), TypeError);
    EXPECT_THROW(json::requireStringList(j, "missing"), TypeError);
}

TEST(JsonTest, IntegersMustFitTheirType) {
    const Json j = parseJson(R"({"a": 5, "big": 99999999999999999999, "f": 2.9, "neg": -3.7,
                                 "huge": 1e300, "u": 4294967296})");
    EXPECT_EQ(json::requireInteger<int>(j, "a"), 5);
    // 2.9 is refused rather than cut, 99999999999999999999 is above even the unsigned 64-bit
    // maximum, and 4294967296 is 2^32, too large for a 32-bit int but read as std::int64_t below.
    EXPECT_THROW(json::requireInteger<int>(j, "f"), TypeError);
    EXPECT_THROW(json::requireInteger<int>(j, "big"), TypeError);
    EXPECT_THROW(json::requireInteger<int>(j, "u"), TypeError);
    EXPECT_EQ(json::requireInteger<std::int64_t>(j, "u"), 4294967296LL);
    EXPECT_EQ(json::requireTruncated<int>(j, "f"), 2);
    // Truncation goes toward zero: -3.7 gives -3, where rounding down would give -4. The range has
    // to be checked before the cast, since converting a double such as 1e300 to int is undefined
    // behaviour.
    EXPECT_EQ(json::requireTruncated<int>(j, "neg"), -3);
    EXPECT_THROW(json::requireTruncated<int>(j, "huge"), TypeError);
    EXPECT_THROW(json::optionalTruncated<int>(j, "big"), TypeError);
}

TEST(JsonTest, InstantsAndSecondsReadWithTheirOwnErrors) {
    const Json j = parseJson(R"({"t": "2024-05-01T10:00:00Z", "bad": "yesterday", "n": 5,
                                 "sec": 1.0625, "inf": 1e300})");
    EXPECT_EQ(formatIsoUtc(json::requireInstant(j, "t", kUtc)), "2024-05-01T10:00:00.000Z");
    EXPECT_THROW(json::requireInstant(j, "bad", kUtc), FormatError);
    EXPECT_THROW(json::requireInstant(j, "n", kUtc), TypeError);
    // 1.0625 s is exactly 1062.5 ms in binary, so this pins the half: it goes up to 1063, where
    // truncation or rounding to even would give 1062.
    EXPECT_EQ(json::requireSeconds(j, "sec"), std::chrono::milliseconds{1063});
    EXPECT_THROW(json::requireSeconds(j, "inf"), TypeError);
}

TEST(JsonTest, LenientAccessorsFallBack) {
    const Json j = parseJson(R"({"n": "1", "s": 3, "b": 1, "list": ["a", 2, "b"], "i": 4.8})");
    EXPECT_DOUBLE_EQ(json::lenientDouble(j, "n", 9.0), 9.0);
    EXPECT_EQ(json::lenientString(j, "s", "d"), "d");
    EXPECT_TRUE(json::lenientBool(j, "b", true));
    EXPECT_EQ(json::lenientInt(j, "i", 0), 4);
    EXPECT_EQ(json::lenientStringList(j, "list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(json::lenientString(Json::array(), "s", "d"), "d");
}

TEST(JsonTest, WriterUsesTwoSpacesKeepsKeyOrderAndRefusesNonFiniteNumbers) {
    Json j;
    j["z"] = 1;
    j["a"] = Json::array({1.5});
    EXPECT_EQ(dumpJson(j), "{\n  \"z\": 1,\n  \"a\": [\n    1.5\n  ]\n}");
    EXPECT_EQ(dumpJsonLine(j), R"({"z":1,"a":[1.5]})");

    // Left to itself the library writes NaN as null, so the writers have to find non-finite
    // numbers themselves, and can then name where one stands.
    j["nested"]["value"] = std::numeric_limits<double>::quiet_NaN();
    try {
        dumpJson(j);
        FAIL() << "NaN was written";
    } catch (const JsonValueError& e) {
        EXPECT_NE(std::string(e.what()).find("nested.value"), std::string::npos);
    }
    EXPECT_THROW(dumpJsonLine(Json::array({std::numeric_limits<double>::infinity()})),
                 JsonValueError);
}

TEST(JsonTest, ParseRefusesBrokenText) {
    EXPECT_THROW(parseJson("{"), FormatError);
    EXPECT_FALSE(tryParseJson("").has_value());
    EXPECT_EQ(parseJson("[1]").size(), 1u);
}

TEST(JsonTest, ParseRefusesNestingPastTheLimitCountingOnlyRealBrackets) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_EQ(parseJson(nested(kMaxJsonNesting)).size(), 1u);
    try {
        (void)parseJson(nested(kMaxJsonNesting + 1));
        FAIL() << "no error";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "JSON nested deeper than 512 levels");
    }
    EXPECT_FALSE(tryParseJson(nested(kMaxJsonNesting + 1)).has_value());
    // Brackets inside strings, escaped quotes included, are text.
    const std::string text = R"({"a": ")" + std::string(1000, '[') + R"(\"{", "b": [{}]})";
    // The 1000 brackets in "a" are past the limit of 512, yet the real depth is 3. Taking the
    // escaped quote for the end of the string would misread what follows it.
    EXPECT_EQ(parseJson(text).at("b").size(), 1u);
    EXPECT_TRUE(jsonNestsDeeperThan("[[[", 2));
    // Closers with nothing open must not take the count below zero, where an unsigned one would
    // wrap to a huge depth.
    EXPECT_FALSE(jsonNestsDeeperThan("]]][", 1));
}

}  // namespace
}  // namespace korvalt
