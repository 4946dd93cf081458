#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvalt {

// A hash of text keyed with a secret drawn once per process (SipHash-1-3 with a 128-bit key from
// the system's random source). Hash tables whose keys come from a file or the server use it: with
// a fixed, public hash (std::hash is MurmurHash with a constant seed, and its mixing runs
// backwards) anyone can make any number of names of one hash value, and a table holding them
// searches linearly; with this one the names that collide differ in every process, and a file
// cannot know them.
std::uint64_t keyedHash(std::string_view text) noexcept;

// keyedHash for std::unordered_map / std::unordered_set keyed by text. A table that also takes
// `std::equal_to<>` as its equality finds a key by any text (a string_view, a literal) without
// making a std::string of it; with the default equality a lookup takes a std::string.
struct KeyedStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return static_cast<std::size_t>(keyedHash(text));
    }
};

}  // namespace korvalt
