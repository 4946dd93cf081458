/*
 * Supplies random bytes, from the kernel or from a seeded engine, and builds UUIDs and seeds.
 * UUIDs are made from secureBytes alone, so a fixed source repeats them. There, bytes and seeds
 * step one engine, so the order of calls decides the values.
 */
#include "base/seams/random_source.h"

#include <sys/random.h>

#include <cerrno>

#include "base/errors.h"

namespace korvalt {

std::string RandomSource::uuidV4() {
    std::vector<std::uint8_t> b = secureBytes(16);
    // The high four bits hold the version: 0xAB becomes 0x4B.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    // The top two bits become 10, the variant: 0xFF becomes 0xBF.
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(kHex[b[i] >> 4]);
        out.push_back(kHex[b[i] & 0x0F]);
    }
    return out;
}

std::vector<std::uint8_t> SystemRandomSource::secureBytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    std::size_t filled = 0;
    while (filled < count) {
        // getrandom may return fewer bytes than asked, so each pass continues after those already
        // filled.
        const ssize_t n = ::getrandom(out.data() + filled, count - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw IoError("The system random source failed");
        }
        filled += static_cast<std::size_t>(n);
    }
    return out;
}

std::uint64_t SystemRandomSource::seed() {
    const auto b = secureBytes(8);
    std::uint64_t s = 0;
    for (const std::uint8_t byte : b) {
        // The first byte ends up most significant.
        s = (s << 8) | byte;
    }
    return s;
}

std::vector<std::uint8_t> FixedRandomSource::secureBytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    for (auto& byte : out) {
        byte = static_cast<std::uint8_t>(engine_() & 0xFF);
    }
    return out;
}

}  // namespace korvalt
