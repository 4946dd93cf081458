#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace korvalt {

// The "text form" of a value the personal-account server sent: a string as it is, an integer
// without a fraction (also one sent as 3.0), other numbers in their shortest form, true/false,
// "" for null and compact JSON for a list or object. Never throws, whatever the type.
std::string serverJsonText(const Json& value);

// The text form of `object[key]`; none when the key is missing, null, or `object` is no object.
std::optional<std::string> serverJsonField(const Json& object, std::string_view key);

// The number under `key` when it is one (an integer, or a number with no fraction); none
// otherwise.
std::optional<long long> serverJsonCount(const Json& object, std::string_view key);

// True only for the boolean true under `key`: "true" as text does not count.
bool serverJsonIsTrue(const Json& object, std::string_view key);

}  // namespace korvalt
