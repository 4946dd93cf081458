/*
 * Pins the text forms of numbers in both directions: a double written with a fixed count of
 * decimals or in its shortest form, and typed text read as a decimal or an integer. Each test
 * walks a table and puts the input into the failure message, so one run shows every failing row.
 * The texts are compared exactly, which makes the sign of zero and the spelling of non-finite
 * values part of what callers may rely on.
 */
#include "app/texts/number_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace korvalt {
namespace {

TEST(NumberTextTest, FixedDecimalsRoundHalvesAwayFromZero) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // 2.5 giving "3" rules out rounding halves to even, which would give "2". A carry may add a
    // digit, as 99.96 becomes "100.0", and a value that rounds to zero loses its minus, as -0.04
    // becomes "0.0".
    const Case cases[]{
        {0.25, 1, "0.3"},
        {12.5, 0, "13"},
        {-12.5, 0, "-13"},
        {-0.25, 1, "-0.3"},
        {2.5, 0, "3"},
        {0.35, 1, "0.3"},  // 0.35 is stored just below the half
        {89.95, 1, "90.0"},
        {100, 1, "100.0"},
        {99.96, 1, "100.0"},
        {9.999, 2, "10.00"},
        {-0.04, 1, "0.0"},
        {0, 2, "0.00"},
        {1e20, 1, "100000000000000000000.0"},
        {87.5, 1, "87.5"},
        {1.005, 2, "1.00"},  // 1.005 is stored just below the half
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.value << " / " << c.decimals;
    }
    EXPECT_EQ(formatFixed(std::numeric_limits<double>::quiet_NaN(), 1), "NaN");
    EXPECT_EQ(formatFixed(-std::numeric_limits<double>::infinity(), 1), "-Infinity");
}

TEST(NumberTextTest, ShortestTextReadsBackAndKeepsPointZeroOnWholeNumbers) {
    struct Case {
        double value;
        const char* text;
    };
    // The rows on both sides of the switch to exponents are 0.000001, still plain, and 1.5e-7. The
    // added ".0" belongs to plain whole numbers only: 1e21 stays "1e+21".
    const Case cases[]{
        {5, "5.0"},
        {0.1, "0.1"},
        {-12.25, "-12.25"},
        {0, "0.0"},
        {-0.0, "0.0"},
        {1e21, "1e+21"},
        {1.5e-7, "1.5e-7"},
        {123456789012.0, "123456789012.0"},
        {0.000001, "0.000001"},
        {59.93884, "59.93884"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatShortestDouble(c.value), c.text) << c.value;
    }
    EXPECT_EQ(formatShortestDouble(std::numeric_limits<double>::infinity()), "Infinity");
}

TEST(NumberTextTest, SettingsFieldsReadOnlyPlainSignedNumbers) {
    struct Case {
        const char* text;
        std::optional<double> decimal;
        std::optional<int> integer;
    };
    // 400 nines exceed the largest double, about 1.8e308, and must read as nothing rather than
    // infinity. The string is a named variable because the table keeps only a pointer into it.
    const std::string digits400(400, '9');
    const Case cases[]{
        {"5", 5, 5},
        {" 7 ", 7, 7},
        {"-1", -1, -1},
        {"+3", 3, 3},
        {"5,5", 5.5, std::nullopt},
        {"2.5", 2.5, std::nullopt},
        {"0,5", 0.5, std::nullopt},
        {".5", 0.5, std::nullopt},
        {"5.", 5, std::nullopt},
        {"1.5", 1.5, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"  ", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {"1.2.3", std::nullopt, std::nullopt},
        {"1,2,3", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"NaN", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"Infinity", std::nullopt, std::nullopt},
        {"1e5", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt},
        {"1 000", std::nullopt, std::nullopt},
        {"2147483647", 2147483647.0, 2147483647},
        {"-2147483648", -2147483648.0, -2147483648},
        {"2147483648", 2147483648.0, std::nullopt},
        {"99999999999999999999", 1e20, std::nullopt},
        {digits400.c_str(), std::nullopt, std::nullopt},
    };
    // Both readers get the same text. A comma or a point may be the decimal mark, but only once,
    // and any mark rules out an integer: "5." is the decimal 5 and no integer. 2147483648, one
    // past the largest 32-bit int, is refused instead of wrapping round.
    for (const Case& c : cases) {
        EXPECT_EQ(readDecimalText(c.text), c.decimal) << '"' << c.text << '"';
        EXPECT_EQ(readIntegerText(c.text), c.integer) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace korvalt
