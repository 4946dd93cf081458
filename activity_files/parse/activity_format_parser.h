#pragma once

#include <span>
#include <string_view>

#include "activity_files/parse/parse_result.h"

namespace korvalt {

// The one interface of the readers: decoded text in, activity and diagnostics out. A reader
// reports what is wrong with a file as diagnostics and keeps no state between calls.
class ActivityFormatParser {
  public:
    virtual ~ActivityFormatParser() = default;
    virtual ActivityParseResult parse(std::string_view text) const = 0;
    // The same, on text the caller gives up: a reader may overwrite it while it reads, which
    // spares it a copy of a large file. The result is what parse gives.
    virtual ActivityParseResult parseInPlace(std::span<char> text) const {
        return parse(std::string_view(text.data(), text.size()));
    }
};

}  // namespace korvalt
