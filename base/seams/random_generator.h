#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace korvalt {

// The ordinary pseudo-random generator of the tests and drills: uniform integers and reals.
// Shuffles and draws are written against this interface, so a test can pin them with a seed or
// script every draw.
class RandomGenerator {
  public:
    virtual ~RandomGenerator() = default;

    // A uniform integer in [low, high]; `low` must not be above `high`.
    virtual std::int64_t uniformInt(std::int64_t low, std::int64_t high) = 0;
    // A uniform real in [0, 1).
    virtual double uniformReal() = 0;

    // True or false with even odds.
    bool coin() { return uniformInt(0, 1) == 1; }

    // An index in [low, high], for positions in containers.
    std::size_t uniformIndex(std::size_t low, std::size_t high) {
        return static_cast<std::size_t>(
            uniformInt(static_cast<std::int64_t>(low), static_cast<std::int64_t>(high)));
    }

    // Fisher-Yates from the back: for i = size - 1 down to 1, swap item i with item
    // uniformInt(0, i). Scripts of draws rely on this order.
    template <class T>
    void shuffle(std::vector<T>& items) {
        for (std::size_t i = items.size(); i > 1; --i) {
            const std::size_t j = uniformIndex(0, i - 1);
            if (j != i - 1) {
                using std::swap;
                swap(items[i - 1], items[j]);
            }
        }
    }
};

// A Mersenne Twister. Without a seed it seeds itself from std::random_device, so every session
// plays a different round.
class SeededRandomGenerator final : public RandomGenerator {
  public:
    SeededRandomGenerator();
    explicit SeededRandomGenerator(std::uint64_t seed) : engine_(seed) {}

    std::int64_t uniformInt(std::int64_t low, std::int64_t high) override;
    double uniformReal() override;

  private:
    std::mt19937_64 engine_;
};

// Answers every draw from a script, for tests that need an exact sequence. Integers and reals
// come from their own lists, each read in order and started again from the top when used up;
// an empty list answers `low` (integers) or 0.0 (reals). A scripted integer outside the range
// asked for, or a real outside [0, 1), throws ArgumentError: the script no longer matches the
// code under test.
class ScriptedRandomGenerator final : public RandomGenerator {
  public:
    explicit ScriptedRandomGenerator(std::vector<std::int64_t> ints, std::vector<double> reals = {})
        : ints_(std::move(ints)), reals_(std::move(reals)) {}

    std::int64_t uniformInt(std::int64_t low, std::int64_t high) override;
    double uniformReal() override;

    // Draws answered so far.
    std::size_t intDraws() const { return intDraws_; }
    std::size_t realDraws() const { return realDraws_; }

  private:
    std::vector<std::int64_t> ints_;
    std::vector<double> reals_;
    std::size_t intDraws_ = 0;
    std::size_t realDraws_ = 0;
};

}  // namespace korvalt
