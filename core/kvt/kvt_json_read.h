#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace korvalt::kvtjson {

// An object under `key` that must be there: TypeError when it is missing, null or of another
// type.
const Json& requireObjectAt(const Json& object, std::string_view key);

// The elements of a list under `key` that must all be objects; nullptr when the key is missing
// or null. TypeError for another type, or for an element that is not an object.
const Json* optionalObjectList(const Json& object, std::string_view key);

// The value under `key` when it holds an object, else nullptr; never fails. For keys whose
// readers treat a value of another type as missing.
const Json* lenientObject(const Json& object, std::string_view key);

// Text as it is; any other value as its compact JSON text (7 gives "7", true gives "true").
std::string textForm(const Json& value);

}  // namespace korvalt::kvtjson
