#pragma once

#include <string_view>

#include "activity_files/parse/activity_format_parser.h"

namespace korvalt {

// Reads a GeoJSON Feature or FeatureCollection whose geometries carry a track: LineString,
// MultiLineString and the outer ring of a Polygon give the points, a collection of Point
// features gives one point each. Times, channels, sport, calories and the device come from the
// feature's properties. A bad position is skipped with a warning, never a failure.
class GeojsonParser final : public ActivityFormatParser {
  public:
    ActivityParseResult parse(std::string_view text) const override;
};

}  // namespace korvalt
