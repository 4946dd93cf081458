/*
 * Text is absorbed eight bytes at a time into four 64-bit words started from the key, which are
 * then mixed further and folded into one result. The key is drawn on the first call and kept, so
 * equal texts hash alike within a run. Another run draws another key, so a value must not be
 * stored for later.
 */
#include "base/keyed_hash.h"

#include <chrono>
#include <random>

namespace korvalt {

namespace {

struct SipKey {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

// Catches everything because keyedHash is noexcept, where an escaping exception would end the
// process.
std::uint64_t randomWord() {
    try {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (...) {
        // No random source: the clock and an address of this run are the best left.
        static int here = 0;
        return static_cast<std::uint64_t>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (reinterpret_cast<std::uintptr_t>(&here) * 0x9e3779b97f4a7c15ULL);
    }
}

const SipKey& processKey() {
    static const SipKey key{randomWord(), randomWord()};
    return key;
}

constexpr std::uint64_t rotl(std::uint64_t x, int bits) {
    return (x << bits) | (x >> (64 - bits));
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }

    void compress(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// Needs n of at most 8; bytes 01 02 give 0x0201 on any machine, and n = 0 gives 0.
std::uint64_t littleEndianWord(const unsigned char* p, std::size_t n) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < n; ++i) {
        word |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    }
    return word;
}

}  // namespace

std::uint64_t keyedHash(std::string_view text) noexcept {
    const SipKey& key = processKey();
    SipState s{0x736f6d6570736575ULL ^ key.k0, 0x646f72616e646f6dULL ^ key.k1,
               0x6c7967656e657261ULL ^ key.k0, 0x7465646279746573ULL ^ key.k1};
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t whole = text.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        s.compress(littleEndianWord(bytes + i, 8));
    }
    // At most 7 bytes remain, which leaves the top byte for the length modulo 256: a 13-byte text
    // has 5 left and puts 0x0d there.
    s.compress((static_cast<std::uint64_t>(text.size()) << 56) |
               littleEndianWord(bytes + whole, text.size() - whole));
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace korvalt
