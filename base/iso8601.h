#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/local_zone.h"
#include "base/time.h"

namespace korvalt {

// "2024-05-01T10:00:00.123Z": milliseconds always, three more digits only when the
// microseconds are not zero, always UTC. A year outside 0000-9999 is written signed with six
// digits ("-000001-12-31T...", "+010000-01-01T..."). Every instant reads back as itself.
std::string formatIsoUtc(Instant t);
// The same text appended to `out`.
void appendIsoUtc(std::string& out, Instant t);
// The length of that text.
std::size_t isoUtcTextBytes(Instant t);

// The one date-time grammar of the program, shared by stored JSON and the activity readers:
//   date: optional "+"/"-", a year of four to six digits, month and day of two digits each,
//         each optionally after "-" ("2024-05-01", "20240501");
//   time (optional, after "T" or one space): hour, optional minutes, optional seconds, each two
//         digits, minutes and seconds optionally after ":", a fraction after "." or "," once
//         there are seconds (cut to microseconds);
//   zone (optional, only after a time): an optional space, then "Z"/"z" or "+"/"-" with two
//         digits of hours and optionally two of minutes, optionally after ":".
// scanIsoDateTime only matches the text; instantFromIsoFields checks the ranges (month 1-12,
// a day of that month, hour <= 23, minute <= 59, second <= 60 with 60 carrying into the next
// minute, zone hours <= 23, zone minutes <= 59, an instant the Instant type holds: about
// 106,751,991 days either side of 1970, so that every instant written reads back; a zone-less
// text read in a local zone, two days less).
struct IsoDateTimeFields {
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    bool hasTime = false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t micros = 0;
    int zoneHours = 0;
    int zoneMinutes = 0;
    std::optional<int> offsetSeconds;  // none: no zone designator
};

std::optional<IsoDateTimeFields> scanIsoDateTime(std::string_view text);

// The instant of scanned fields; a zone-less text is wall-clock time in `zonelessZone`, or UTC
// when that is null. None when a field is out of its range.
std::optional<Instant> instantFromIsoFields(const IsoDateTimeFields& fields,
                                            const LocalZone* zonelessZone);

// True when the text ends in "Z", "z", or a sign with two digits, an optional ":" and two digits.
bool endsWithZoneDesignator(std::string_view text);

// Reads a stored instant by the grammar above; it must have a time of day. A text without a
// zone is wall-clock time in `zone`. Throws FormatError for anything else, including
// impossible dates.
Instant parseIsoInstant(std::string_view text, const LocalZone& zone);

std::optional<Instant> tryParseIsoInstant(std::string_view text, const LocalZone& zone);

// The rule of the activity readers: surrounding white space is ignored, and a text that does not
// end in a zone designator is read as if "Z" followed it (so it needs a time, and an hour-only
// offset such as "+02" fails). A zone-less text is UTC, never local time.
std::optional<Instant> tryParseIsoInstantAssumeUtc(std::string_view text);

// True for a date that exists in the proleptic Gregorian calendar.
bool isValidCivilDate(int year, unsigned month, unsigned day);

}  // namespace korvalt
