/*
 * Converts numbers between text and double, and formats numbers and times for messages. Reading is
 * strict: a syntax check runs before the conversion, so words and trailing characters are refused.
 * Number formatting takes the shortest digits that read back to the same double and lays them out
 * again in plain or exponent form.
 */
#include "activity_files/parse/message_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/iso8601.h"
#include "base/text.h"

namespace korvalt {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when the whole text follows the decimal syntax (no white space, no words).
bool isDecimalSyntax(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and "+"
    // fail.
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++exponentDigits;
        }
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (exponentDigits == 0) {
            return false;
        }
    }
    return i == s.size();
}

}  // namespace

std::optional<double> readDecimal(std::string_view text) {
    std::string_view s = trimBlanks(text);
    if (!isDecimalSyntax(s)) {
        return std::nullopt;
    }
    // from_chars does not accept a leading plus. The syntax check has already ruled out an empty
    // text, so front() is valid.
    if (s.front() == '+') {
        s.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars reports both directions alike and leaves `value` unchanged, so strtod decides:
    // "1e-400" becomes 0, while "1e400" becomes infinite and is refused below.
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero or a subnormal; overflow would be infinite, so unreadable.
        value = std::strtod(std::string(s).c_str(), nullptr);
    } else if (ec != std::errc{} || end != s.data() + s.size()) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string formatMessageNumber(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    // Zero would otherwise fall below the plain range and get an exponent. signbit is needed
    // because -0.0 compares equal to 0.0.
    if (value == 0.0) {
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    // Shortest round-trip digits and their decimal exponent: d.ddd e±x.
    char buf[64];
    // The longest shortest-form double takes 24 characters, so the buffer cannot run out.
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const std::size_t ePos = sci.find('e');
    std::string digits;
    bool negative = false;
    // Drops the point and keeps the digits: "-1.5e-03" gives "15", negative, with exponent -3 read
    // below.
    for (char c : sci.substr(0, ePos)) {
        if (c == '-') {
            negative = true;
        } else if (isDigit(c)) {
            digits.push_back(c);
        }
    }
    int exponent = 0;
    // from_chars reads a minus sign but not a plus, so only the plus is stepped over.
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    std::string out = negative ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-6 && magnitude < 1e21) {
        if (exponent >= 0) {
            const auto intDigits = static_cast<std::size_t>(exponent) + 1;
            // 1200 has digits "12" and exponent 3, so two zeros are added for "1200.0"; 12.5 has
            // "125" and exponent 1 and splits into "12.5".
            if (digits.size() <= intDigits) {
                out += digits;
                out.append(intDigits - digits.size(), '0');
                out += ".0";
            } else {
                out += digits.substr(0, intDigits);
                out += '.';
                out += digits.substr(intDigits);
            }
        } else {
            out += "0.";
            // 0.0015 has digits "15" and exponent -3, so two zeros precede them.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
        return out;
    }
    // Outside the plain range, 1.5e-7 gives "1.5e-7" and 2e21 gives "2e+21", without padding the
    // exponent.
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(exponent < 0 ? -exponent : exponent);
    return out;
}

std::string formatMessageTime(Instant t) {
    std::string text = formatIsoUtc(t);
    const std::size_t tPos = text.find('T');
    if (tPos != std::string::npos) {
        text[tPos] = ' ';
    }
    return text;
}

}  // namespace korvalt
