#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvalt {

// `value` with exactly `decimals` digits after the point (none and no point for 0), rounded on
// the exact binary value with halves away from zero: 0.25 -> "0.3", 12.5 -> "13", -2.5 -> "-3".
// A result that rounds to zero carries no sign. NaN and infinities give "NaN", "Infinity" and
// "-Infinity". `decimals` is limited to [0, 20].
std::string formatFixed(double value, int decimals);

// The shortest text that reads back as the same double, a whole number keeping ".0" ("5.0",
// "0.1", "-12.25"); magnitudes from 1e21 and below 1e-6 use an exponent ("1e+21", "1.5e-7").
// NaN and infinities as in formatFixed.
std::string formatShortestDouble(double value);

// What a settings field reads from its text. One strict form for every field: surrounding
// blanks, an optional sign, digits, and for decimals an optional fraction after "." or ",".
// Anything else is unreadable, exponents, "NaN" and "Infinity" included, so a typed entry can
// never smuggle a non-finite number past a clamp.

// The decimal of `text`, or none when it is unreadable or beyond the range of a double.
std::optional<double> readDecimalText(std::string_view text);
// The whole number of `text`, or none when it is unreadable or outside 32 bits.
std::optional<int> readIntegerText(std::string_view text);

}  // namespace korvalt
