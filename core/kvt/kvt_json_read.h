#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.h"

namespace korvalt::kvtjson {

// An object under `key` that must be there: TypeError when it is missing, null or of another
// type.
const Json& requireObjectAt(const Json& object, std::string_view key);

// The elements of a list under `key` that must all be objects; nullptr when the key is missing
// or null. TypeError for another type, or for an element that is not an object (the first such
// named by its index).
const Json* optionalObjectList(const Json& object, std::string_view key);
// The error for element `index` of the list under `key` of `object`, which is no object:
// "Expected an object at \"rawGpsPoints[2]\" in a list of objects".
[[noreturn]] void throwNotAnObjectInList(const Json& object, std::string_view key,
                                         std::size_t index);

// The value under `key` when it holds an object, else nullptr; never fails. For keys whose
// readers treat a value of another type as missing.
const Json* lenientObject(const Json& object, std::string_view key);

// Text as it is; any other value as its compact JSON text (7 gives "7", true gives "true").
std::string textForm(const Json& value);

}  // namespace korvalt::kvtjson
