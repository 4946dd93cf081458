/*
 * Turns the result of the shared ISO-8601 parser into an empty optional or a FormatError quoting
 * the text, so both functions accept the same input.
 */
#include "activity_files/parse/timestamp_utils.h"

#include <string>

#include "base/errors.h"
#include "base/iso8601.h"

namespace korvalt {

std::optional<Instant> tryParseTimestampAssumeUtc(std::string_view text) {
    return tryParseIsoInstantAssumeUtc(text);
}

Instant parseTimestampAssumeUtc(std::string_view text) {
    if (const auto t = tryParseIsoInstantAssumeUtc(text)) {
        return *t;
    }
    throw FormatError("Invalid date and time \"" + std::string(text) + "\"");
}

}  // namespace korvalt
