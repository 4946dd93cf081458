#include "base/iso8601.h"

#include <algorithm>
#include <cstdio>

#include "base/errors.h"
#include "base/text.h"

namespace korvalt {

namespace {

using namespace std::chrono;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads exactly two digits at `pos`.
bool readTwoDigits(std::string_view s, std::size_t& pos, int& out) {
    if (pos + 2 > s.size() || !isDigit(s[pos]) || !isDigit(s[pos + 1])) {
        return false;
    }
    out = (s[pos] - '0') * 10 + (s[pos + 1] - '0');
    pos += 2;
    return true;
}

bool accept(std::string_view s, std::size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// Days from 1970-01-01 of a proleptic Gregorian date, for years far beyond std::chrono::year.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool isLeapYear(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(std::int64_t y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Everything after the year: month, day, optional time and zone. Returns false unless the rest
// of the text matches.
bool scanAfterYear(std::string_view s, std::size_t pos, IsoDateTimeFields& f) {
    accept(s, pos, '-');
    if (!readTwoDigits(s, pos, f.month)) {
        return false;
    }
    accept(s, pos, '-');
    if (!readTwoDigits(s, pos, f.day)) {
        return false;
    }
    if (pos == s.size()) {
        return true;
    }
    if (s[pos] != 'T' && s[pos] != ' ') {
        return false;
    }
    ++pos;
    if (!readTwoDigits(s, pos, f.hour)) {
        return false;
    }
    f.hasTime = true;
    // Minutes and seconds, each optionally after ":"; a ":" can start nothing else.
    const auto optionalField = [&](int& out, bool& present) {
        const bool colon = accept(s, pos, ':');
        if (readTwoDigits(s, pos, out)) {
            present = true;
            return true;
        }
        return !colon;
    };
    bool hasMinute = false;
    bool hasSecond = false;
    if (!optionalField(f.minute, hasMinute)) {
        return false;
    }
    if (hasMinute && !optionalField(f.second, hasSecond)) {
        return false;
    }
    if (hasSecond && pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        int digits = 0;
        std::int64_t micros = 0;
        while (pos < s.size() && isDigit(s[pos])) {
            // Digits after the sixth are cut, not rounded.
            if (digits < 6) {
                micros = micros * 10 + (s[pos] - '0');
            }
            ++digits;
            ++pos;
        }
        if (digits == 0) {
            return false;
        }
        for (int i = digits; i < 6; ++i) {
            micros *= 10;
        }
        f.micros = micros;
    }
    if (pos == s.size()) {
        return true;
    }
    accept(s, pos, ' ');
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        f.offsetSeconds = 0;
        return pos + 1 == s.size();
    }
    if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-')) {
        return false;
    }
    const int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    int zoneHours = 0;
    int zoneMinutes = 0;
    if (!readTwoDigits(s, pos, zoneHours)) {
        return false;
    }
    if (pos < s.size()) {
        accept(s, pos, ':');
        if (!readTwoDigits(s, pos, zoneMinutes) || pos != s.size()) {
            return false;
        }
    }
    f.zoneHours = zoneHours;
    f.zoneMinutes = zoneMinutes;
    f.offsetSeconds = sign * (zoneHours * 3600 + zoneMinutes * 60);
    return true;
}

// Instants beyond 100,000,000 days either side of 1970 are not instants.
constexpr std::int64_t kMaxDays = 100'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400'000'000;

}  // namespace

std::optional<IsoDateTimeFields> scanIsoDateTime(std::string_view s) {
    std::size_t pos = 0;
    int sign = 1;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        sign = s[pos] == '-' ? -1 : 1;
        ++pos;
    }
    std::size_t run = 0;
    while (pos + run < s.size() && run < 7 && isDigit(s[pos + run])) {
        ++run;
    }
    // The year takes four to six digits; the longest reading that lets the rest match wins.
    for (std::size_t yearDigits = std::min<std::size_t>(run, 6); yearDigits >= 4; --yearDigits) {
        IsoDateTimeFields f;
        std::int64_t year = 0;
        for (std::size_t i = 0; i < yearDigits; ++i) {
            year = year * 10 + (s[pos + i] - '0');
        }
        f.year = sign * year;
        if (scanAfterYear(s, pos + yearDigits, f)) {
            return f;
        }
    }
    return std::nullopt;
}

std::optional<Instant> instantFromIsoFields(const IsoDateTimeFields& f,
                                            const LocalZone* zonelessZone) {
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month) ||
        f.hour > 23 || f.minute > 59 || f.second > 60 || f.zoneHours > 23 || f.zoneMinutes > 59) {
        return std::nullopt;
    }
    const std::int64_t days = daysFromCivil(f.year, f.month, f.day);
    // Checked in days first, so a six-digit year cannot overflow the microsecond count.
    if (days > kMaxDays + 1 || days < -kMaxDays - 1) {
        return std::nullopt;
    }
    // A leap second (60) carries into the next minute.
    const std::int64_t wall = days * kMicrosPerDay +
                              ((f.hour * 60LL + f.minute) * 60LL + f.second) * 1'000'000LL +
                              f.micros;
    std::int64_t utc = 0;
    if (f.offsetSeconds) {
        utc = wall - *f.offsetSeconds * 1'000'000LL;
    } else if (zonelessZone != nullptr) {
        if (wall > kMaxDays * kMicrosPerDay || wall < -kMaxDays * kMicrosPerDay) {
            return std::nullopt;
        }
        utc = toEpochMicros(zonelessZone->toUtc(LocalTime{Duration{wall}}));
    } else {
        utc = wall;
    }
    if (utc > kMaxDays * kMicrosPerDay || utc < -kMaxDays * kMicrosPerDay) {
        return std::nullopt;
    }
    return instantFromEpochMicros(utc);
}

bool endsWithZoneDesignator(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    if (s.back() == 'Z' || s.back() == 'z') {
        return true;
    }
    // A sign, two digits, an optional ":" and two digits.
    const auto digitsAt = [&](std::size_t i) { return isDigit(s[i]) && isDigit(s[i + 1]); };
    const std::size_t n = s.size();
    if (n >= 5 && (s[n - 5] == '+' || s[n - 5] == '-') && digitsAt(n - 4) && digitsAt(n - 2)) {
        return true;
    }
    return n >= 6 && (s[n - 6] == '+' || s[n - 6] == '-') && digitsAt(n - 5) && s[n - 3] == ':' &&
           digitsAt(n - 2);
}

bool isValidCivilDate(int year, unsigned month, unsigned day) {
    return month >= 1 && month <= 12 && day >= 1 &&
           day <= static_cast<unsigned>(daysInMonth(year, static_cast<int>(month)));
}

void appendIsoUtc(std::string& out, Instant t) {
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const Duration tod = t - day;
    const auto h = duration_cast<hours>(tod);
    const auto m = duration_cast<minutes>(tod - h);
    const auto s = duration_cast<seconds>(tod - h - m);
    const auto us = static_cast<int>((tod - h - m - s).count());
    const int year = static_cast<int>(ymd.year());
    // Written digit by digit: a long track writes one of these per point.
    const auto two = [&](int v) {
        out += static_cast<char>('0' + v / 10);
        out += static_cast<char>('0' + v % 10);
    };
    const auto three = [&](int v) {
        out += static_cast<char>('0' + v / 100);
        two(v % 100);
    };
    if (year >= 0 && year <= 9999) {
        two(year / 100);
        two(year % 100);
    } else {
        char buf[16];
        const int n = std::snprintf(buf, sizeof buf, "%04d", year);
        out.append(buf, static_cast<std::size_t>(n));
    }
    out += '-';
    two(static_cast<int>(static_cast<unsigned>(ymd.month())));
    out += '-';
    two(static_cast<int>(static_cast<unsigned>(ymd.day())));
    out += 'T';
    two(static_cast<int>(h.count()));
    out += ':';
    two(static_cast<int>(m.count()));
    out += ':';
    two(static_cast<int>(s.count()));
    out += '.';
    three(us / 1000);
    if (us % 1000 != 0) {
        three(us % 1000);
    }
    out += 'Z';
}

std::size_t isoUtcTextBytes(Instant t) {
    // Written into a buffer the thread keeps: exactly the text's length, at the cost of writing it
    // without a new string each time.
    thread_local std::string text;
    text.clear();
    appendIsoUtc(text, t);
    return text.size();
}

std::string formatIsoUtc(Instant t) {
    std::string out;
    out.reserve(28);
    appendIsoUtc(out, t);
    return out;
}

std::optional<Instant> tryParseIsoInstant(std::string_view text, const LocalZone& zone) {
    const auto fields = scanIsoDateTime(text);
    // A stored instant needs a time of day; a date alone is not one.
    if (!fields || !fields->hasTime) {
        return std::nullopt;
    }
    return instantFromIsoFields(*fields, &zone);
}

std::optional<Instant> tryParseIsoInstantAssumeUtc(std::string_view text) {
    const std::string_view trimmed = trimBlanks(text);
    const auto fields = scanIsoDateTime(trimmed);
    if (!fields) {
        return std::nullopt;
    }
    if (!endsWithZoneDesignator(trimmed)) {
        // Such a text is read as if "Z" followed it, and a zone needs a time before it and
        // cannot follow another zone ("+02" then "Z").
        if (!fields->hasTime || fields->offsetSeconds) {
            return std::nullopt;
        }
    }
    return instantFromIsoFields(*fields, nullptr);
}

Instant parseIsoInstant(std::string_view text, const LocalZone& zone) {
    if (auto t = tryParseIsoInstant(text, zone)) {
        return *t;
    }
    throw FormatError("Invalid ISO-8601 date and time: \"" + std::string(text) + "\"");
}

}  // namespace korvalt
