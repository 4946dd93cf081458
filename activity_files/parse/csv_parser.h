#pragma once

#include <string_view>

#include "activity_files/parse/activity_format_parser.h"

namespace korvalt {

// Reads a table of track samples: a header line naming the columns ("timestamp", "latitude" and
// "longitude" required; "elevation", "sport" and the channel columns optional; any other column
// a channel of its own name), then one record per sample. The separator comes from a first
// "sep=" line or is detected from the first ten lines. A record without a readable time or
// position is skipped with a warning.
class CsvParser final : public ActivityFormatParser {
  public:
    ActivityParseResult parse(std::string_view text) const override;
};

}  // namespace korvalt
