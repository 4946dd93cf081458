#include "base/iso8601.h"

#include <algorithm>
#include <limits>

#include "base/errors.h"
#include "base/text.h"

namespace korvalt {

namespace {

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

constexpr std::int64_t kMicrosPerDay = 86'400'000'000;

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return a % b != 0 && (a < 0) != (b < 0) ? q - 1 : q;
}

constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) {
    const std::int64_t r = a % b;
    return r != 0 && (r < 0) != (b < 0) ? r + b : r;
}

// The instants the type holds (microseconds since 1970 in 64 bits, about 106,751,991 days either
// side): the first and the last day, and how far into each.
constexpr std::int64_t kFirstDay =
    floorDiv(std::numeric_limits<std::int64_t>::min(), kMicrosPerDay);
constexpr std::int64_t kFirstDayMicros =
    floorMod(std::numeric_limits<std::int64_t>::min(), kMicrosPerDay);
constexpr std::int64_t kLastDay = floorDiv(std::numeric_limits<std::int64_t>::max(), kMicrosPerDay);
constexpr std::int64_t kLastDayMicros =
    floorMod(std::numeric_limits<std::int64_t>::max(), kMicrosPerDay);

// The instant `micros` (of either sign, a few days at most) after the start of day `days` since
// 1970; none when the type cannot hold it. Held to the range before it is multiplied out, so
// nothing overflows, also at the very ends.
std::optional<Instant> instantOfDay(std::int64_t days, std::int64_t micros) {
    days += floorDiv(micros, kMicrosPerDay);
    micros = floorMod(micros, kMicrosPerDay);
    if (days < kFirstDay || (days == kFirstDay && micros < kFirstDayMicros) || days > kLastDay ||
        (days == kLastDay && micros > kLastDayMicros)) {
        return std::nullopt;
    }
    // On the first day, days * kMicrosPerDay alone is below the range; the day after is not.
    return instantFromEpochMicros(days < 0 ? (days + 1) * kMicrosPerDay + (micros - kMicrosPerDay)
                                           : days * kMicrosPerDay + micros);
}

struct CivilDate {
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
};

// The proleptic Gregorian date of a day since 1970, for years far beyond std::chrono::year.
CivilDate civilFromDays(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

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
    // A year of at most six digits keeps the day count far inside 64 bits.
    const std::int64_t days = daysFromCivil(f.year, f.month, f.day);
    // A leap second (60) carries into the next minute.
    const std::int64_t timeOfDay =
        ((f.hour * 60LL + f.minute) * 60LL + f.second) * 1'000'000LL + f.micros;
    if (f.offsetSeconds) {
        return instantOfDay(days, timeOfDay - *f.offsetSeconds * 1'000'000LL);
    }
    if (zonelessZone == nullptr) {
        return instantOfDay(days, timeOfDay);
    }
    // Local time: the zone looks a day either side and moves it by less than a day, so a wall
    // time two days inside the range is safe to hand it, and none further out is taken.
    if (days < kFirstDay + 2 || days > kLastDay - 2) {
        return std::nullopt;
    }
    return zonelessZone->toUtc(LocalTime{Duration{days * kMicrosPerDay + timeOfDay}});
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

namespace {

// Room for the longest text, 30 bytes: a signed six-digit year and microseconds.
constexpr std::size_t kIsoUtcMaxBytes = 32;

// Writes the text of `t` at `text` (kIsoUtcMaxBytes at least); gives its length.
std::size_t writeIsoUtc(char* text, Instant t) {
    // Days and the time of day by the program's own calendar arithmetic: the standard library's
    // year stops at 32767, and the instants this writes reach past year 290,000 either way.
    const std::int64_t us = toEpochMicros(t);
    const std::int64_t tod = floorMod(us, kMicrosPerDay);
    const CivilDate date = civilFromDays(floorDiv(us, kMicrosPerDay));
    const auto h = static_cast<int>(tod / 3'600'000'000);
    const auto m = static_cast<int>(tod / 60'000'000 % 60);
    const auto s = static_cast<int>(tod / 1'000'000 % 60);
    const auto micros = static_cast<int>(tod % 1'000'000);
    // Written digit by digit into a buffer, then appended at once: a long track writes one of
    // these per point.
    char* at = text;
    const auto two = [&at](int v) {
        *at++ = static_cast<char>('0' + v / 10);
        *at++ = static_cast<char>('0' + v % 10);
    };
    const auto three = [&at, &two](int v) {
        *at++ = static_cast<char>('0' + v / 100);
        two(v % 100);
    };
    if (date.year >= 0 && date.year <= 9999) {
        const int year = static_cast<int>(date.year);
        two(year / 100);
        two(year % 100);
    } else {
        // A year outside 0000-9999 is written expanded, signed and with six digits ("-000001",
        // "+010000"), as ISO 8601 and JavaScript write it; the reader takes four to six digits
        // after a sign, and every instant the type holds has a year of at most six.
        const std::int64_t magnitude = date.year < 0 ? -date.year : date.year;
        *at++ = date.year < 0 ? '-' : '+';
        three(static_cast<int>(magnitude / 1000));
        three(static_cast<int>(magnitude % 1000));
    }
    *at++ = '-';
    two(date.month);
    *at++ = '-';
    two(date.day);
    *at++ = 'T';
    two(h);
    *at++ = ':';
    two(m);
    *at++ = ':';
    two(s);
    *at++ = '.';
    three(micros / 1000);
    if (micros % 1000 != 0) {
        three(micros % 1000);
    }
    *at++ = 'Z';
    return static_cast<std::size_t>(at - text);
}

}  // namespace

void appendIsoUtc(std::string& out, Instant t) {
    char text[kIsoUtcMaxBytes];
    out.append(text, writeIsoUtc(text, t));
}

std::size_t isoUtcTextBytes(Instant t) {
    // Counted without writing it, for the measure of a long track: "YYYY-MM-DDTHH:MM:SS.mmmZ",
    // three more for the microseconds when they are not whole milliseconds, and three more for a
    // year written signed with six digits.
    const std::int64_t us = toEpochMicros(t);
    const std::int64_t year = civilFromDays(floorDiv(us, kMicrosPerDay)).year;
    return 24 + (floorMod(us, 1000) != 0 ? 3 : 0) + (year < 0 || year > 9999 ? 3 : 0);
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
