/*
 * Pins how durations become HH:MM:SS text, how typed times are read, and how a formatter keeps
 * that mask while a text field is edited. The formatter takes the old and the new text with their
 * selections and returns the text and cursor to show. Tables fix single edits, first with a plain
 * cursor and then over a selection, and a random run checks the bounds for arbitrary input. In the
 * mask the digits sit at 0, 1, 3, 4, 6 and 7, the colons at 2 and 5, and the cursor may stand from
 * 0 to 8.
 */
#include "app/texts/time_texts.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

namespace korvalt {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(TimeTextsTest, FormatsDurationsAsHoursMinutesSeconds) {
    struct Case {
        std::optional<Duration> duration;
        const char* text;
    };
    // Only the hours clamp; minutes and seconds keep their own values, so 100 h 30 min shows as
    // "99:30:00". 3725 s is 1 h, 2 min and 5 s. The smallest count has no positive counterpart in
    // its type, so negating the whole duration before splitting it would overflow; the row with
    // min() guards that.
    const Case cases[]{
        {std::nullopt, "00:00:00"},
        {Duration::zero(), "00:00:00"},
        {seconds{3725}, "01:02:05"},
        {hours{100} + minutes{30}, "99:30:00"},
        {seconds{360000}, "99:00:00"},
        {hours{99} + minutes{59} + seconds{59}, "99:59:59"},
        // A negative duration never shows negative hours: they clamp to 00 while the minutes
        // and seconds show their size.
        {seconds{-90}, "00:01:30"},
        {seconds{-3725}, "00:02:05"},
        {-hours{100} - minutes{30}, "00:30:00"},
        // Parts of a second are cut, not rounded.
        {seconds{59} + std::chrono::milliseconds{999}, "00:00:59"},
        {-seconds{59} - std::chrono::milliseconds{999}, "00:00:59"},
        {-hours{1} - std::chrono::milliseconds{999}, "00:00:00"},
        {Duration{std::numeric_limits<Duration::rep>::min()}, "00:00:54"},
        {Duration{std::numeric_limits<Duration::rep>::max()}, "99:00:54"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatHms(c.duration), c.text)
            << (c.duration ? std::to_string(c.duration->count()) : "none");
    }
}

TEST(TimeTextsTest, ParsesTypedTimesWithinRange) {
    struct Case {
        const char* text;
        int maxHours;
        std::optional<Duration> expected;
    };
    const std::optional<Duration> none;
    // The count of parts decides their meaning: "5" is minutes, "1:30" is minutes and seconds,
    // three parts start with hours, and a fourth is ignored. Too large a part gives no result
    // instead of clamping, unlike in the formatter. Blanks are accepted around the text but not
    // inside it. 9223372036854775807 fits 64 bits but would overflow once multiplied into seconds,
    // so the range has to be checked before that.
    const Case cases[]{
        {"5", 99, minutes{5}},
        {"90", 99, none},  // a lone part is minutes
        {"1:30", 99, seconds{90}},
        {" 1:02:03 ", 99, seconds{3723}},
        {"\t1:02:03\n", 99, seconds{3723}},
        {"1:2:3:4", 99, seconds{3723}},
        {"99:59:59", 99, hours{99} + minutes{59} + seconds{59}},
        {"23:00:00", 23, hours{23}},
        {"24:00:00", 23, none},
        {"0:0", 99, Duration::zero()},
        {"", 99, none},
        {"   ", 99, none},
        {"a:b", 99, none},
        {"1:60", 99, none},
        {"-1:00", 99, none},
        {"1::00", 99, none},
        {"1:3x", 99, none},
        {"1 :30", 99, none},
        {"99999999999999999999:00", 99, none},
        {"00:00:99999999999999999999", 99, none},
        {"9223372036854775807:00:00", 99, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseHms(c.text, c.maxHours), c.expected)
            << '"' << c.text << "\" max " << c.maxHours;
    }
    EXPECT_EQ(parseHms("99:00:00"), hours{99});  // the default limit is 99 hours
}

TEST(TimeTextsTest, ParseReadsBackWhatFormatWrites) {
    // The round trip holds for whole seconds from 0 to 99:59:59, which is the last value here;
    // beyond that formatHms() clamps or cuts, and the original cannot come back.
    for (const auto d : {seconds{0}, seconds{59}, seconds{3723}, hours{99} + seconds{3599}}) {
        EXPECT_EQ(parseHms(formatHms(d)), Duration{d}) << formatHms(d);
    }
}

// One edit as the field reports it: the old value with its cursor, the text after the edit and
// the cursor after it.
struct Edit {
    const char* name;
    std::string oldText;
    int oldCursor;
    // The raw text, with the mask already disturbed: typing 1 at the start of "00:00:00" gives the
    // nine characters "100:00:00".
    std::string newText;
    int newCursor;
    int maxHours;
    // The text and cursor expected back from the formatter.
    std::string text;
    int cursor;
};

TEST(TimeTextsTest, FormatterKeepsTheMaskWhileTyping) {
    // Typing overwrites instead of inserting, and the cursor hops over a colon: a 2 typed at 1 in
    // "10:00:00" gives "12:00:00" with the cursor at 3. Deleting writes zeros so that the mask
    // keeps its length. Digits pasted past the end go on overwriting the last place: "12345" at 6
    // puts 1 there, then 2, 3, 4 and 5 in turn at 7, leaving "00:00:15". A part that grows too
    // large is clamped, so minutes of 90 become 59.
    const Edit edits[]{
        {"type 1 at 0", "00:00:00", 0, "100:00:00", 1, 99, "10:00:00", 1},
        {"type 2 after it", "10:00:00", 1, "120:00:00", 2, 99, "12:00:00", 3},
        {"type 3 after the colon", "12:00:00", 3, "12:300:00", 4, 99, "12:30:00", 4},
        {"minutes clamp to 59", "12:00:00", 3, "12:900:00", 4, 99, "12:59:00", 4},
        {"hours clamp to maxHours", "00:00:00", 0, "900:00:00", 1, 23, "23:00:00", 1},
        {"typing at a colon jumps it", "12:00:00", 2, "129:00:00", 3, 99, "12:59:00", 4},
        {"typing at the end overwrites the last digit", "12:34:56", 8, "12:34:567", 9, 99,
         "12:34:57", 8},
        {"backspace after the second hour digit", "12:34:56", 2, "1:34:56", 1, 99, "10:34:56", 1},
        {"backspace right after a colon changes nothing", "12:34:56", 3, "1234:56", 2, 99,
         "12:34:56", 3},
        {"delete at 0 zeroes the first digit and moves on", "12:34:56", 0, "2:34:56", 0, 99,
         "02:34:56", 1},
        {"delete at a colon clears the digit after it", "12:34:56", 2, "1234:56", 2, 99, "12:04:56",
         4},
        {"delete after the last digit changes nothing", "12:34:56", 8, "12:34:56", 8, 99,
         "12:34:56", 8},
        {"a deletion of several characters zeroes their digits", "12:34:56", 8, "12:", 3, 99,
         "12:00:00", 3},
        {"first digit into an empty field", "", 0, "7", 1, 99, "70:00:00", 1},
        {"paste into an empty field", "", 0, "123456", 6, 99, "12:34:56", 8},
        {"paste runs past the end", "00:00:00", 6, "00:00:1234500", 11, 99, "00:00:15", 8},
        {"replacing a digit by a digit is dropped", "12:34:56", 1, "19:34:56", 2, 99, "12:34:56",
         1},
        {"letters are no digits", "12:34:56", 0, "x12:34:56", 1, 99, "12:34:56", 0},
        {"garbage old text of mask length", "ab:cd:ef", 0, "1ab:cd:ef", 1, 99, "00:00:00", 1},
        {"old text without colons", "12345678", 0, "912345678", 1, 99, "00:00:00", 1},
        {"cursor far out of range", "12:34:56", 1000, "12:34:561", 1000, 99, "12:34:51", 8},
        {"no new cursor: nothing known inserted", "12:34:56", -1, "912:34:56", -1, 99, "12:34:56",
         0},
    };
    for (const Edit& e : edits) {
        // The hour limit belongs to the formatter, so each row builds its own.
        const HhMmSsFormatter formatter{e.maxHours};
        const TextEditingValue result =
            formatter.formatEditUpdate({e.oldText, TextSelection::collapsed(e.oldCursor)},
                                       {e.newText, TextSelection::collapsed(e.newCursor)});
        EXPECT_EQ(result.text, e.text) << e.name;
        EXPECT_EQ(result.selection, TextSelection::collapsed(e.cursor)) << e.name;
    }
}

// Edits over a selection, as a text field makes them: the old value's selection runs from
// `anchor` to `caret`.
TEST(TimeTextsTest, FormatterEditsASelectionAsATextFieldWould) {
    struct SelectionEdit {
        const char* name;
        std::string oldText;
        // May be greater than `caret`, for a selection made leftward; the result must not depend
        // on the direction.
        int anchor;
        int caret;
        std::string newText;
        int newCursor;
        std::string text;
        int cursor;
    };
    // The selected digits are zeroed first and the typed ones then written from its left end: with
    // 3 to 5 selected in "12:34:56", a 2 gives "12:20:56" and the cursor 4. The first row has the
    // same texts as the dropped digit replacement in the table above; only the selection tells the
    // two edits apart.
    const SelectionEdit edits[]{
        {"a digit typed over a selected digit", "12:34:56", 1, 2, "19:34:56", 2, "19:34:56", 3},
        {"a digit typed over a selection made leftward", "12:34:56", 5, 3, "12:2:56", 4, "12:20:56",
         4},
        {"deleting a selection zeroes all its digits", "12:34:56", 3, 8, "12:", 3, "12:00:00", 3},
        {"paste over the whole field", "12:34:56", 0, 8, "09:30:00", 8, "09:30:00", 8},
        {"digits pasted over the whole field", "12:34:56", 8, 0, "093015", 6, "09:30:15", 8},
        {"a colon typed over a selection only clears it", "12:34:56", 0, 2, "::34:56", 1,
         "00:34:56", 0},
    };
    for (const SelectionEdit& e : edits) {
        const TextEditingValue result = HhMmSsFormatter{99}.formatEditUpdate(
            {e.oldText, {e.anchor, e.caret}}, {e.newText, TextSelection::collapsed(e.newCursor)});
        EXPECT_EQ(result.text, e.text) << e.name;
        EXPECT_EQ(result.selection, TextSelection::collapsed(e.cursor)) << e.name;
    }
}

TEST(TimeTextsTest, FormatterAlwaysGivesAMaskWithinRange) {
    // A fixed seed, so that a failing case comes up again on the next run.
    std::mt19937 random(19);
    // Colons fill 3 of the 18 places to make texts resembling the mask more likely. The two bytes
    // of the Cyrillic letter are drawn separately, so broken UTF-8 occurs as well.
    const std::string alphabet =
        "0123456789:::a -\xD0\x96";  // digits, colons, junk, a Cyrillic letter
    const auto randomText = [&] {
        // Lengths from 0 to 14 lie on both sides of the mask's 8.
        std::uniform_int_distribution<int> lengthPick(0, 14);
        std::uniform_int_distribution<std::size_t> charPick(0, alphabet.size() - 1);
        std::string text;
        const int length = lengthPick(random);
        for (int i = 0; i < length; ++i) {
            text += alphabet[charPick(random)];
        }
        return text;
    };
    const auto randomOffset = [&] {
        // The two end values stand for the extremes of int, where adding to or subtracting from an
        // offset could overflow. The rest, -2 to 17, covers valid offsets and those just outside
        // the text.
        std::uniform_int_distribution<int> offsetPick(-3, 18);
        const int offset = offsetPick(random);
        if (offset == 18) {
            return std::numeric_limits<int>::max();
        }
        if (offset == -3) {
            return std::numeric_limits<int>::min();
        }
        return offset;
    };
    std::uniform_int_distribution<int> hoursPick(0, 99);
    for (int i = 0; i < 10000; ++i) {
        const HhMmSsFormatter formatter{hoursPick(random)};
        // The two offsets are drawn independently, so selections run in both directions and may
        // lie partly outside the text.
        const TextEditingValue oldValue{randomText(), {randomOffset(), randomOffset()}};
        const TextEditingValue newValue{randomText(), {randomOffset(), randomOffset()}};
        const TextEditingValue result = formatter.formatEditUpdate(oldValue, newValue);
        SCOPED_TRACE("old \"" + oldValue.text + "\" new \"" + newValue.text + "\"");
        // ASSERT rather than EXPECT: the checks below index up to 7 and must not run on a shorter
        // text.
        ASSERT_EQ(result.text.size(), 8u);
        for (std::size_t p : {0u, 1u, 3u, 4u, 6u, 7u}) {
            ASSERT_TRUE(result.text[p] >= '0' && result.text[p] <= '9') << result.text;
        }
        ASSERT_EQ(result.text[2], ':');
        ASSERT_EQ(result.text[5], ':');
        // std::stoi() throws on text without a number, so the digit check above has to come first.
        ASSERT_LE(std::stoi(result.text.substr(0, 2)), formatter.maxHours) << result.text;
        ASSERT_LE(std::stoi(result.text.substr(3, 2)), 59) << result.text;
        ASSERT_LE(std::stoi(result.text.substr(6, 2)), 59) << result.text;
        // Whatever selection went in, a plain cursor comes out, and it lies within the mask.
        ASSERT_EQ(result.selection.baseOffset, result.selection.extentOffset);
        ASSERT_GE(result.selection.baseOffset, 0);
        ASSERT_LE(result.selection.baseOffset, 8);
    }
}

}  // namespace
}  // namespace korvalt
