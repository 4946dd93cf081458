#pragma once

#include <string_view>

#include "activity_files/parse/activity_format_parser.h"

namespace korvalt {

// Reads GPX 1.0 and 1.1: the first track (segments as laps, TrackPointExtension values as
// channels, its type as the sport), document texts, waypoints, routes, unknown extension
// elements as node trees, and the further tracks as additional activities. Elements match by
// local name, so prefixed elements read like unprefixed ones; the schema is not checked. A bad
// point is skipped or repaired with a warning, never a failure.
class GpxParser final : public ActivityFormatParser {
  public:
    // Reads the document in one pass without building a tree: what a large file costs beyond its
    // own bytes is the activity read from it.
    ActivityParseResult parse(std::string_view text) const override;
};

}  // namespace korvalt
