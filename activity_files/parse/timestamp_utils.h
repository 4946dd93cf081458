#pragma once

#include <optional>
#include <string_view>

#include "base/time.h"

namespace korvalt {

// Reads an ISO-8601 date and time from an activity file; a text without a zone designator is
// UTC, never local time. Surrounding white space is ignored; a date alone, an hour-only offset
// ("+02"), an empty text and impossible dates fail. Throws FormatError.
Instant parseTimestampAssumeUtc(std::string_view text);

// The same, giving none instead of throwing; the readers use it on every point.
std::optional<Instant> tryParseTimestampAssumeUtc(std::string_view text);

}  // namespace korvalt
