#pragma once

#include <string>
#include <string_view>

namespace korvalt {

// ASCII white space: space, tab, line feed, carriage return, form feed, vertical tab.
constexpr bool isAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text without surrounding ASCII white space.
std::string_view trimBlanks(std::string_view text);

// A-Z lowered, every other byte kept.
std::string toLowerAscii(std::string_view text);

}  // namespace korvalt
