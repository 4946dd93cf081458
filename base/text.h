#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvalt {

// ASCII white space: space, tab, line feed, carriage return, form feed, vertical tab.
constexpr bool isAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text without surrounding ASCII white space, as a view into `text`.
std::string_view trimBlanks(std::string_view text);
inline bool isBlank(std::string_view text) {
    return trimBlanks(text).empty();
}

// A-Z lowered, every other byte kept.
std::string toLowerAscii(std::string_view text);
// a-z raised, every other byte kept; unlike std::toupper it does not depend on the C locale.
std::string toUpperAscii(std::string_view text);

// Lower-cases UTF-8 text for matching typed queries against names: ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic capitals get their small letters; every other code point, and
// bytes that are not valid UTF-8, are kept as they are.
std::string toLowerUtf8(std::string_view text);

// Number of Unicode code points of UTF-8 text; a stray byte counts as one.
std::size_t utf8Length(std::string_view text);

// Percent-encodes everything but the unreserved characters (letters, digits, "-", ".", "_",
// "~"), so the text can stand as one segment of a URL path: "x/y?z" gives "x%2Fy%3Fz". The
// whole texts "." and ".." give "%2E" and "%2E%2E", so they are never read as "this folder" or
// "up one". (Some URL libraries decode those back and still collapse them: check
// `isDotSegment` before sending.)
std::string percentEncodeComponent(std::string_view text);

// True for a path segment that URL handling takes as "." or "..", percent-encoded dots
// included ("%2E", "%2e%2E").
bool isDotSegment(std::string_view segment);

// A size as people read a limit: "16 MiB", "64 KiB", or "1000 bytes" when it is not a whole
// number of either.
std::string describeByteCount(std::uint64_t bytes);

// The names a size's units go by in one language, and its decimal point.
struct SizeUnits {
    std::string_view decimalPoint = ".";
    std::string_view bytes = "B";
    std::string_view kilobytes = "KB";
    std::string_view megabytes = "MB";
};
inline constexpr SizeUnits kEnglishSizeUnits{};
inline constexpr SizeUnits kRussianSizeUnits{",", "\u0411", "\u041A\u0411", "\u041C\u0411"};

// A size as people read one, in the largest unit (of 1024) it comes to, so that a size under a
// megabyte shows what it is: "64 MB", "64 KB", "500 B". Kilobytes and megabytes are whole or told
// to a tenth, rounded up, so that a size over a whole bound never reads as the bound ("64.1 MB"
// for one byte more than 64 MB, "64.1 KB" for one more than 64 KB); `units` says it in a screen's
// own language ("86,4 МБ").
std::string describeSize(std::uint64_t bytes, const SizeUnits& units = kEnglishSizeUnits);

// The identifier form of a free name: lower case, runs outside a-z and 0-9 become one "_",
// no "_" at either end. None when nothing is left or it begins with a digit.
std::optional<std::string> sanitizeIdentifier(std::string_view text);

}  // namespace korvalt
