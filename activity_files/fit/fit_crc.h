#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvalt {

// The FIT CRC-16 (equal to CRC-16/ARC) of the first `length` bytes. Throws ArgumentError naming
// "length" when it is negative or beyond the bytes.
int computeFitCrc(std::span<const std::uint8_t> bytes, long long length);

// The same CRC of every byte.
inline int computeFitCrc(std::span<const std::uint8_t> bytes) {
    return computeFitCrc(bytes, static_cast<long long>(bytes.size()));
}

}  // namespace korvalt
