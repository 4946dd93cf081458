#pragma once

#include <string>
#include <string_view>

namespace korvalt {

// Decodes text in the named charset (matched without regard to case: UTF-8, US-ASCII,
// ISO-8859-1 / Latin-1, windows-1251, KOI8-R and their common aliases) into UTF-8. Throws
// FormatError for a charset it does not know and for bytes that are not valid in the charset.
std::string decodeCharsetToUtf8(std::string_view bytes, std::string_view charset);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace korvalt
