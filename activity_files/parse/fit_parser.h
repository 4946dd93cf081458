#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "activity_files/parse/activity_format_parser.h"
#include "activity_files/parse/fit_record_columns.h"

namespace korvalt {

// Reads FIT activity files: header and CRC checks, definition and data messages with
// compressed timestamps and developer fields, recovery after unknown local types, the decoded
// messages, and the clean-up of stray points. Only a missing header, a file shorter than its
// header and a data type other than ".FIT" throw FormatError; every other problem is a
// diagnostic.
class FitParser final : public ActivityFormatParser {
  public:
    ActivityParseResult parseBytes(std::span<const std::uint8_t> bytes) const;
    // What an import takes from the file (FitRecordColumns), read as parseBytes reads it; an
    // error diagnostic sets needsFullRead. Throws FormatError where parseBytes does.
    FitRecordColumns readRecordColumns(std::span<const std::uint8_t> bytes) const;
    // FIT handed over as Base64 text.
    ActivityParseResult parse(std::string_view text) const override;
};

}  // namespace korvalt
