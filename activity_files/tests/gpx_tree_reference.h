#pragma once

#include <string_view>

#include "activity_files/parse/parse_result.h"

namespace korvalt::gpx_tree_reference {

// The earlier GPX reader, over a pugixml document tree of UTF-8 text: what GpxParser::parse gave.
ActivityParseResult parseGpxTree(std::string_view text);

}  // namespace korvalt::gpx_tree_reference
