#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "core/geo/pixel.h"

namespace korvalt {

// The start punch in a projected track: the first pixel inside `radius` (octile image pixels)
// of the start where the distance to the start stops falling and then strictly rises. The
// first and the last pixel never qualify, so a track that begins at the start still needs a
// visible approach. None for fewer than three pixels or no such pixel.
std::optional<std::size_t> findStartPunchIndex(std::span<const Pixel> pixels, const Pixel& start,
                                               double radius);

}  // namespace korvalt
