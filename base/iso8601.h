#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/local_zone.h"
#include "base/time.h"

namespace korvalt {

// "2024-05-01T10:00:00.123Z": milliseconds always, three more digits only when the
// microseconds are not zero, always UTC.
std::string formatIsoUtc(Instant t);

// Reads an ISO-8601 date and time: "YYYY-MM-DDTHH:MM[:SS[.fraction]]" followed by "Z", a
// numeric offset ("+03:00", "+0300", "+03") or nothing. A text without a zone is wall-clock
// time in `zone`. Throws FormatError for anything else, including impossible dates.
Instant parseIsoInstant(std::string_view text, const LocalZone& zone);

std::optional<Instant> tryParseIsoInstant(std::string_view text, const LocalZone& zone);

// Same, but a text without a zone designator is read as UTC (activity files).
std::optional<Instant> tryParseIsoInstantAssumeUtc(std::string_view text);

// True for a date that exists in the proleptic Gregorian calendar.
bool isValidCivilDate(int year, unsigned month, unsigned day);

}  // namespace korvalt
