#pragma once

#include <optional>
#include <string>

#include "activity_files/models/sport.h"

namespace korvalt {

// FIT sport number to sport: 0 unknown, 1 running, 2 cycling, 5 swimming, 11 walking,
// 17 hiking, any other number other.
Sport sportFromFitId(long long id);

// FIT swim stroke 0 to 6 in declaration order; none for any other number.
std::optional<SwimStroke> swimStrokeFromFitId(long long id);

// The display name of a FIT manufacturer number, "manufacturer_N" for an unlisted one.
std::string fitManufacturerName(long long id);

}  // namespace korvalt
