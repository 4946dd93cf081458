/*
 * Draws uniform integers and reals, from a pseudo-random engine or from a script. Integer draws
 * share one range check, which throws before the engine or the script moves on. In a script, one
 * counter per list both counts the draws and picks the next entry.
 */
#include "base/seams/random_generator.h"

#include <string>

#include "base/errors.h"

namespace korvalt {

namespace {

// Each call to the device gives 32 bits, so two are joined: 1 and 2 become 0x0000000100000002.
std::uint64_t seedFromDevice() {
    std::random_device device;
    const std::uint64_t high = device();
    const std::uint64_t low = device();
    return (high << 32) ^ low;
}

// Low may equal high; std::uniform_int_distribution has undefined behaviour for a reversed range.
void checkRange(std::int64_t low, std::int64_t high) {
    if (low > high) {
        throw ArgumentError("uniformInt: low " + std::to_string(low) + " is above high " +
                            std::to_string(high));
    }
}

}  // namespace

SeededRandomGenerator::SeededRandomGenerator() : engine_(seedFromDevice()) {}

std::int64_t SeededRandomGenerator::uniformInt(std::int64_t low, std::int64_t high) {
    checkRange(low, high);
    return std::uniform_int_distribution<std::int64_t>(low, high)(engine_);
}

double SeededRandomGenerator::uniformReal() {
    // The top 53 bits give every double of [0, 1) on an even grid and never 1.0, which
    // std::generate_canonical can return.
    return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

std::int64_t ScriptedRandomGenerator::uniformInt(std::int64_t low, std::int64_t high) {
    checkRange(low, high);
    if (ints_.empty()) {
        ++intDraws_;
        return low;
    }
    // With three entries, draw 4 reads index 1.
    const std::int64_t value = ints_[intDraws_ % ints_.size()];
    if (value < low || value > high) {
        throw ArgumentError("Scripted draw " + std::to_string(intDraws_) + " is " +
                            std::to_string(value) + ", outside " + std::to_string(low) + ".." +
                            std::to_string(high));
    }
    // Counted only after the check, so a refused draw stays the next one.
    ++intDraws_;
    return value;
}

double ScriptedRandomGenerator::uniformReal() {
    if (reals_.empty()) {
        ++realDraws_;
        return 0.0;
    }
    const double value = reals_[realDraws_ % reals_.size()];
    // Written as a negated test so that NaN is refused too.
    if (!(value >= 0.0 && value < 1.0)) {
        throw ArgumentError("Scripted real draw " + std::to_string(realDraws_) +
                            " is outside [0, 1)");
    }
    ++realDraws_;
    return value;
}

}  // namespace korvalt
