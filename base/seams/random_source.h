#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace korvalt {

// Secure random bytes, UUIDs and seeds for ordinary pseudo-random generators.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual std::vector<std::uint8_t> secureBytes(std::size_t count) = 0;
    // A seed for a pseudo-random generator.
    virtual std::uint64_t seed() = 0;

    // A version 4 UUID in lower-case hex, 8-4-4-4-12.
    std::string uuidV4();
    std::mt19937_64 generator() { return std::mt19937_64(seed()); }
};

// The operating system's random source.
class SystemRandomSource final : public RandomSource {
  public:
    std::vector<std::uint8_t> secureBytes(std::size_t count) override;
    std::uint64_t seed() override;
};

// Repeatable bytes and seeds from a fixed seed, for tests.
class FixedRandomSource final : public RandomSource {
  public:
    explicit FixedRandomSource(std::uint64_t seed) : engine_(seed) {}
    std::vector<std::uint8_t> secureBytes(std::size_t count) override;
    std::uint64_t seed() override { return engine_(); }

  private:
    std::mt19937_64 engine_;
};

}  // namespace korvalt
