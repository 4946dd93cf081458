#include "base/iso8601.h"

#include <cstdio>

#include "base/errors.h"

namespace korvalt {

namespace {

using namespace std::chrono;

struct ParsedText {
    sys_days date;
    Duration timeOfDay;
    std::optional<seconds> offset;  // none: no zone designator
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads exactly `count` digits at `pos`.
bool readDigits(std::string_view s, std::size_t& pos, int count, int& out) {
    if (pos + static_cast<std::size_t>(count) > s.size()) {
        return false;
    }
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = s[pos + static_cast<std::size_t>(i)];
        if (!isDigit(c)) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(count);
    out = value;
    return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

std::optional<ParsedText> parseText(std::string_view s) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(s, pos, 4, year) || !expect(s, pos, '-') || !readDigits(s, pos, 2, month) ||
        !expect(s, pos, '-') || !readDigits(s, pos, 2, day)) {
        return std::nullopt;
    }
    if (pos >= s.size() || (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ')) {
        return std::nullopt;
    }
    ++pos;
    if (!readDigits(s, pos, 2, hour) || !expect(s, pos, ':') || !readDigits(s, pos, 2, minute)) {
        return std::nullopt;
    }
    std::int64_t micros = 0;
    if (expect(s, pos, ':')) {
        if (!readDigits(s, pos, 2, second)) {
            return std::nullopt;
        }
        if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
            ++pos;
            int digits = 0;
            while (pos < s.size() && isDigit(s[pos])) {
                if (digits < 6) {
                    micros = micros * 10 + (s[pos] - '0');
                }
                ++digits;
                ++pos;
            }
            if (digits == 0) {
                return std::nullopt;
            }
            for (int i = digits; i < 6; ++i) {
                micros *= 10;
            }
        }
    }
    if (!isValidCivilDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) ||
        hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::optional<seconds> offset;
    if (pos < s.size()) {
        const char c = s[pos];
        if (c == 'Z' || c == 'z') {
            ++pos;
            offset = seconds{0};
        } else if (c == '+' || c == '-') {
            ++pos;
            int oh = 0, om = 0;
            if (!readDigits(s, pos, 2, oh)) {
                return std::nullopt;
            }
            if (pos < s.size()) {
                expect(s, pos, ':');
                if (!readDigits(s, pos, 2, om)) {
                    return std::nullopt;
                }
            }
            if (oh > 23 || om > 59) {
                return std::nullopt;
            }
            const seconds magnitude = hours{oh} + minutes{om};
            offset = c == '+' ? magnitude : -magnitude;
        } else {
            return std::nullopt;
        }
    }
    if (pos != s.size()) {
        return std::nullopt;
    }
    const sys_days date{year_month_day{std::chrono::year{year},
                                       std::chrono::month{static_cast<unsigned>(month)},
                                       std::chrono::day{static_cast<unsigned>(day)}}};
    const Duration tod = hours{hour} + minutes{minute} + seconds{second} + Duration{micros};
    return ParsedText{date, tod, offset};
}

}  // namespace

bool isValidCivilDate(int year, unsigned month, unsigned day) {
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{month},
                             std::chrono::day{day}};
    return ymd.ok();
}

std::string formatIsoUtc(Instant t) {
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const Duration tod = t - day;
    const auto h = duration_cast<hours>(tod);
    const auto m = duration_cast<minutes>(tod - h);
    const auto s = duration_cast<seconds>(tod - h - m);
    const auto us = (tod - h - m - s).count();
    char buf[64];
    const int year = static_cast<int>(ymd.year());
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", year,
                          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                          static_cast<int>(h.count()), static_cast<int>(m.count()),
                          static_cast<int>(s.count()), static_cast<int>(us / 1000));
    std::string out(buf, static_cast<std::size_t>(n));
    if (us % 1000 != 0) {
        n = std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(us % 1000));
        out.append(buf, static_cast<std::size_t>(n));
    }
    out.push_back('Z');
    return out;
}

std::optional<Instant> tryParseIsoInstant(std::string_view text, const LocalZone& zone) {
    const auto parsed = parseText(text);
    if (!parsed) {
        return std::nullopt;
    }
    if (parsed->offset) {
        return Instant{parsed->date.time_since_epoch() + parsed->timeOfDay - *parsed->offset};
    }
    return zone.toUtc(LocalTime{parsed->date.time_since_epoch() + parsed->timeOfDay});
}

std::optional<Instant> tryParseIsoInstantAssumeUtc(std::string_view text) {
    static const FixedOffsetZone utc{seconds{0}};
    return tryParseIsoInstant(text, utc);
}

Instant parseIsoInstant(std::string_view text, const LocalZone& zone) {
    if (auto t = tryParseIsoInstant(text, zone)) {
        return *t;
    }
    throw FormatError("Invalid ISO-8601 date and time: \"" + std::string(text) + "\"");
}

}  // namespace korvalt
