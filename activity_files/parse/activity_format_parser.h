#pragma once

#include <string_view>

#include "activity_files/parse/parse_result.h"

namespace korvalt {

// The one interface of the readers: decoded text in, activity and diagnostics out. A reader
// reports what is wrong with a file as diagnostics and keeps no state between calls.
class ActivityFormatParser {
  public:
    virtual ~ActivityFormatParser() = default;
    virtual ActivityParseResult parse(std::string_view text) const = 0;
};

}  // namespace korvalt
