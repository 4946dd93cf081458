#pragma once

#include <string_view>

#include "activity_files/parse/activity_format_parser.h"

namespace korvalt {

// Reads Training Center XML. Every Activity of the document is merged into one activity: points,
// channel samples (heart_rate, cadence, distance, speed, power), laps and extension nodes in
// document order; sport, creator and device come from the first activity that has them. A bad
// lap or trackpoint is skipped or repaired with a warning, never a failure.
class TcxParser final : public ActivityFormatParser {
  public:
    ActivityParseResult parse(std::string_view text) const override;
};

}  // namespace korvalt
