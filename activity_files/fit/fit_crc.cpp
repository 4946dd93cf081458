#include "activity_files/fit/fit_crc.h"

#include <array>
#include <string>

#include "base/errors.h"

namespace korvalt {

namespace {

// The protocol's nibble table: four bits at a time, low nibble first.
constexpr std::array<std::uint16_t, 16> kNibbleTable{0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                                     0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                                     0x5000, 0x9C01, 0x8801, 0x4400};

constexpr std::uint16_t nibbleStep(std::uint16_t crc, std::uint8_t nibble) {
    const std::uint16_t tmp = kNibbleTable[crc & 0xF];
    crc = static_cast<std::uint16_t>((crc >> 4) & 0x0FFF);
    return static_cast<std::uint16_t>(crc ^ tmp ^ kNibbleTable[nibble & 0xF]);
}

// The same checksum a byte at a time: the code is linear, so a byte b read with checksum c gives
// (c >> 8) XOR T[(c XOR b) AND 0xFF], where T[x] is what the nibble steps make of byte x from 0.
// Tables 1 to 7 carry a byte through one to seven more zero bytes, so eight bytes are folded in
// at once (T[k][x] = (T[k-1][x] >> 8) XOR T[0][T[k-1][x] AND 0xFF]): the whole file passes
// through here once per read, and a byte at a time is a chain of dependent table loads.
constexpr std::array<std::array<std::uint16_t, 256>, 8> kTables = [] {
    std::array<std::array<std::uint16_t, 256>, 8> out{};
    for (int x = 0; x < 256; ++x) {
        const auto b = static_cast<std::uint8_t>(x);
        out[0][static_cast<std::size_t>(x)] = nibbleStep(nibbleStep(0, b & 0xF), (b >> 4) & 0xF);
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::size_t x = 0; x < 256; ++x) {
            const std::uint16_t prev = out[k - 1][x];
            out[k][x] = static_cast<std::uint16_t>((prev >> 8) ^ out[0][prev & 0xFF]);
        }
    }
    return out;
}();

}  // namespace

int computeFitCrc(std::span<const std::uint8_t> bytes, long long length) {
    if (length < 0 || length > static_cast<long long>(bytes.size())) {
        throw ArgumentError("Invalid value for length: " + std::to_string(length) +
                            " (expected 0 to " + std::to_string(bytes.size()) + ")");
    }
    const auto n = static_cast<std::size_t>(length);
    std::uint16_t crc = 0;
    std::size_t i = 0;
    const std::uint8_t* p = bytes.data();
    for (; i + 8 <= n; i += 8) {
        const auto x = static_cast<std::uint16_t>(crc ^ (p[i] | p[i + 1] << 8));
        crc = static_cast<std::uint16_t>(kTables[7][x & 0xFF] ^ kTables[6][x >> 8] ^
                                         kTables[5][p[i + 2]] ^ kTables[4][p[i + 3]] ^
                                         kTables[3][p[i + 4]] ^ kTables[2][p[i + 5]] ^
                                         kTables[1][p[i + 6]] ^ kTables[0][p[i + 7]]);
    }
    for (; i + 4 <= n; i += 4) {
        const auto x = static_cast<std::uint16_t>(crc ^ (bytes[i] | bytes[i + 1] << 8));
        crc = static_cast<std::uint16_t>(kTables[3][x & 0xFF] ^ kTables[2][x >> 8] ^
                                         kTables[1][bytes[i + 2]] ^ kTables[0][bytes[i + 3]]);
    }
    for (; i < n; ++i) {
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kTables[0][(crc ^ bytes[i]) & 0xFF]);
    }
    return crc;
}

}  // namespace korvalt
