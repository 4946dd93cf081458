#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace korvalt {

// The size of JSON text as dumpJsonLine writes it, counted without writing it: its bytes, and its
// values (each number, string, true, false, null, array and object; not the names of members).
struct JsonTextCount {
    std::uint64_t bytes = 0;
    std::uint64_t values = 0;
};

// The bytes of a finite number as the writer prints it (for a double, the shortest digits that
// read back, as nlohmann's serializer finds them).
std::size_t jsonNumberTextBytes(double value);
std::size_t jsonNumberTextBytes(std::int64_t value);
std::size_t jsonNumberTextBytes(std::uint64_t value);
// The bytes of a string as the writer prints it, its quotes and escapes included. Throws what
// the writer throws for text that is not UTF-8.
std::size_t jsonStringTextBytes(std::string_view text);

// The same texts appended to `out`, for writers that make a long list's elements as text
// without making them as JSON values. A number must be finite.
void appendJsonNumber(std::string& out, double value);
void appendJsonString(std::string& out, std::string_view text);

// Counts a binary value (the placeholder of a list that JsonLazyLists makes as it is written).
using JsonBinaryCount = std::function<void(const Json& binary, JsonTextCount& count)>;

// Adds `value` as dumpJsonLine would write it, a binary value through `binary`. Throws what
// dumpJsonLine throws: JsonValueError naming the path of a NaN or infinity, nlohmann's error for
// text that is not UTF-8.
void countJsonText(const Json& value, JsonTextCount& count, const JsonBinaryCount& binary = {});

}  // namespace korvalt
