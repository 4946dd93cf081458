#pragma once

#include <cstddef>

#include "base/json.h"

namespace korvalt {

// How many bytes longer dumpJson(value, indent) is than dumpJsonLine(value), worked out from the
// shape alone: a writer can tell whether the indented text fits a bound without making it.
std::size_t jsonIndentationBytes(const Json& value, int indent = 2);

}  // namespace korvalt
