#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalt::testing {

namespace hash_collisions_detail {

constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
constexpr std::uint64_t kSeed = 0xc70f6907ULL;

constexpr std::uint64_t inverse(std::uint64_t odd) {
    std::uint64_t x = odd;  // right to 3 bits; each step doubles the bits
    for (int i = 0; i < 5; ++i) {
        x *= 2 - odd * x;
    }
    return x;
}

constexpr std::uint64_t shiftMix(std::uint64_t v) {
    return v ^ (v >> 47);
}

// The mix of one block; shiftMix is its own inverse (47 is more than half of 64).
constexpr std::uint64_t mixBlock(std::uint64_t block) {
    return shiftMix(block * kMul) * kMul;
}
constexpr std::uint64_t unmixBlock(std::uint64_t mixed) {
    return shiftMix(mixed * inverse(kMul)) * inverse(kMul);
}

inline std::uint64_t load(const char* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, 8);
    return v;
}

}  // namespace hash_collisions_detail

// Whether std::hash<std::string> is libstdc++'s: MurmurHash64A-style _Hash_bytes with the fixed
// seed 0xc70f6907, which the names below are made for.
inline bool stdHashIsLibstdcxx() {
    using namespace hash_collisions_detail;
    const std::string probe = "0123456789abcdef";
    std::uint64_t h = kSeed ^ (16 * kMul);
    for (int block = 0; block < 2; ++block) {
        h = (h ^ mixBlock(load(probe.data() + 8 * block))) * kMul;
    }
    h = shiftMix(shiftMix(h) * kMul);
    return h == std::hash<std::string>{}(probe);
}

// `n` different names of 16 bytes, each below 0x80 (ASCII, so valid UTF-8; the control
// characters among them are written \u00XX in JSON text), that std::hash<std::string> maps to one
// value. Every 8-byte block of _Hash_bytes is mixed by an invertible function, so for any first
// block the second block that reaches a chosen hash can be solved for; about one solved block in
// 256 is ASCII. A few thousand names take milliseconds.
inline std::vector<std::string> stdHashCollidingNames(std::size_t n) {
    using namespace hash_collisions_detail;
    // The state after both blocks that every name reaches.
    constexpr std::uint64_t kTarget = 0x5eed5eed5eed5eedULL;
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    std::vector<std::string> names;
    names.reserve(n);
    std::string name(16, ' ');
    for (std::uint64_t counter = 0; names.size() < n; ++counter) {
        for (int i = 0; i < 8; ++i) {
            name[i] = kAlphabet[(counter >> (6 * i)) & 63];
        }
        const std::uint64_t afterFirst = (kSeed ^ (16 * kMul) ^ mixBlock(load(name.data()))) * kMul;
        const std::uint64_t second = unmixBlock((kTarget * inverse(kMul)) ^ afterFirst);
        if ((second & 0x8080808080808080ULL) != 0) {
            continue;
        }
        std::memcpy(name.data() + 8, &second, 8);
        names.push_back(name);
    }
    return names;
}

// `n` different names of 16 bytes with nothing in common but their length.
inline std::vector<std::string> ordinaryNames(std::size_t n) {
    std::vector<std::string> names;
    names.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::string name = "member-" + std::to_string(i);
        name.resize(16, '.');
        names.push_back(std::move(name));
    }
    return names;
}

// The hash std::hash<std::string> gives, as an index's hash.
inline std::uint64_t stdHash(std::string_view key) noexcept {
    return std::hash<std::string_view>{}(key);
}

}  // namespace korvalt::testing
