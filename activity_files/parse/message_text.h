#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"

namespace korvalt {

// Reads a decimal number as the text readers accept it: optional sign, digits with an optional
// fraction (either side of the point may be empty, not both), optional exponent, surrounding
// white space ignored. NaN, infinities and numbers too large for a double are unreadable: none.
std::optional<double> readDecimal(std::string_view text);

// A number as the diagnostic messages write it: the shortest text that reads back as the same
// double, ".0" on whole numbers ("59.0"), exponent form below 1e-6 and from 1e21 on in
// magnitude ("1e-7", "1.5e+21").
std::string formatMessageNumber(double value);

// An instant as the diagnostic messages write it: "2024-05-01 10:00:05.000Z", three more digits
// when there are microseconds.
std::string formatMessageTime(Instant t);

}  // namespace korvalt
