#include "app/texts/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/text.h"

namespace korvalt {

namespace {

std::string nonFiniteText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    return value < 0 ? "-Infinity" : "Infinity";
}

// Adds one unit in the last place of a string of decimal digits (with an optional '.'),
// growing it by a leading "1" when every digit carries.
void incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it == '.') {
            continue;
        }
        if (*it == '9') {
            *it = '0';
            continue;
        }
        ++*it;
        return;
    }
    digits.insert(digits.begin(), '1');
}

}  // namespace

std::string formatFixed(double value, int decimals) {
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    decimals = std::clamp(decimals, 0, 20);
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);

    // The exact decimal expansion of a double ends within 1074 fractional digits, so with this
    // many the digits below the cut tell a true half from a value just above or below it.
    constexpr int kExactDigits = 1100;
    std::array<char, 1500> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                         std::chars_format::fixed, kExactDigits);
    if (ec != std::errc{}) {
        return nonFiniteText(value);  // cannot happen for a finite double
    }
    const std::string_view exact(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const std::size_t point = exact.find('.');
    const std::size_t cut = decimals == 0 ? point : point + 1 + static_cast<std::size_t>(decimals);
    std::string out(exact.substr(0, cut));
    const std::string_view rest = exact.substr(cut == point ? point + 1 : cut);
    // Halves and above round up in magnitude, which is away from zero.
    if (!rest.empty() && rest.front() >= '5') {
        incrementDigits(out);
    }
    const bool allZero =
        std::all_of(out.begin(), out.end(), [](char c) { return c == '0' || c == '.'; });
    if (negative && !allZero) {
        out.insert(out.begin(), '-');
    }
    return out;
}

std::string formatShortestDouble(double value) {
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    const double magnitude = std::fabs(value);
    std::array<char, 64> buffer{};
    if (magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                             std::chars_format::fixed);
        std::string out(buffer.data(), ec == std::errc{} ? end : buffer.data());
        if (out.find('.') == std::string::npos) {
            out += ".0";
        }
        if (out == "-0.0") {
            out = "0.0";
        }
        return out;
    }
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::scientific);
    std::string out(buffer.data(), ec == std::errc{} ? end : buffer.data());
    // "1.5e-07" -> "1.5e-7": the exponent without padding zeros.
    const std::size_t e = out.find('e');
    if (e != std::string::npos) {
        std::size_t digits = e + 2;
        while (digits + 1 < out.size() && out[digits] == '0') {
            out.erase(digits, 1);
        }
    }
    return out;
}

namespace {

// The text between the sign and the end: digits with at most one "." (already normalised from
// ","), at least one digit. Returns false for any other form.
bool isPlainNumber(std::string_view digits, bool allowFraction) {
    bool seenDigit = false;
    bool seenPoint = false;
    for (const char c : digits) {
        if (c >= '0' && c <= '9') {
            seenDigit = true;
        } else if (c == '.' && allowFraction && !seenPoint) {
            seenPoint = true;
        } else {
            return false;
        }
    }
    return seenDigit;
}

}  // namespace

std::optional<double> readDecimalText(std::string_view text) {
    std::string normal(trimBlanks(text));
    std::replace(normal.begin(), normal.end(), ',', '.');
    std::string_view body = normal;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (!isPlainNumber(body, true)) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::fixed);
    if (ec != std::errc{} || end != body.data() + body.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<int> readIntegerText(std::string_view text) {
    std::string_view body = trimBlanks(text);
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (!isPlainNumber(body, false)) {
        return std::nullopt;
    }
    // Read as 64 bits and check against 32: a run of digits too long even for 64 fails here.
    long long magnitude = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
    if (ec != std::errc{} || end != body.data() + body.size()) {
        return std::nullopt;
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace korvalt
