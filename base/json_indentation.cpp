#include "base/json_indentation.h"

namespace korvalt {

namespace {

// The indentation of `value` and everything in it, standing `depth` levels deep. A list or
// object of n items adds a line break after its opening bracket, one before its closing one and
// one after each comma between items; each item its line's indentation, the closing bracket
// its own; each member also the blank after its colon.
std::size_t indentationBytes(const Json& value, std::size_t step, std::size_t depth) {
    if (!value.is_structured() || value.empty()) {
        return 0;
    }
    const std::size_t n = value.size();
    std::size_t extra = 2 + (n - 1) + n * (depth + 1) * step + depth * step;
    if (value.is_object()) {
        extra += n;
    }
    for (const Json& child : value) {
        extra += indentationBytes(child, step, depth + 1);
    }
    return extra;
}

}  // namespace

std::size_t jsonIndentationBytes(const Json& value, int indent) {
    return indentationBytes(value, static_cast<std::size_t>(indent), 0);
}

}  // namespace korvalt
