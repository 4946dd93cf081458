#include "fit/fit_crc.h"

#include <array>
#include <string>

#include "base/errors.h"

namespace korvalt {

int computeFitCrc(std::span<const std::uint8_t> bytes, long long length) {
    if (length < 0 || length > static_cast<long long>(bytes.size())) {
        throw ArgumentError("Invalid value for length: " + std::to_string(length) +
                            " (expected 0 to " + std::to_string(bytes.size()) + ")");
    }
    // The protocol's nibble table: four bits at a time, low nibble first.
    static constexpr std::array<std::uint16_t, 16> kTable{
        0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
        0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400};
    std::uint16_t crc = 0;
    for (long long i = 0; i < length; ++i) {
        const std::uint8_t byte = bytes[static_cast<std::size_t>(i)];
        std::uint16_t tmp = kTable[crc & 0xF];
        crc = static_cast<std::uint16_t>((crc >> 4) & 0x0FFF);
        crc = static_cast<std::uint16_t>(crc ^ tmp ^ kTable[byte & 0xF]);
        tmp = kTable[crc & 0xF];
        crc = static_cast<std::uint16_t>((crc >> 4) & 0x0FFF);
        crc = static_cast<std::uint16_t>(crc ^ tmp ^ kTable[(byte >> 4) & 0xF]);
    }
    return crc;
}

}  // namespace korvalt
