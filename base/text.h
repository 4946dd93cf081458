#pragma once

#include <string>
#include <string_view>

namespace korvalt {

// The text without ASCII white space (blank, tab, line breaks, form feed) at either end.
std::string_view trimView(std::string_view text);
inline std::string trimmed(std::string_view text) {
    return std::string(trimView(text));
}
inline bool isBlank(std::string_view text) {
    return trimView(text).empty();
}

// Number of Unicode code points of UTF-8 text; a stray byte counts as one.
std::size_t utf8Length(std::string_view text);

// Percent-encodes everything but the unreserved characters (letters, digits, "-", ".", "_",
// "~"), so the text can stand as one segment of a URL path: "x/y?z" gives "x%2Fy%3Fz".
std::string percentEncodeComponent(std::string_view text);

}  // namespace korvalt
