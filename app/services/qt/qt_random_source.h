#pragma once

#include "base/seams/random_source.h"

namespace korvalt {

// The operating system's secure random source, through QRandomGenerator::system().
class QtRandomSource final : public RandomSource {
  public:
    std::vector<std::uint8_t> secureBytes(std::size_t count) override;
    std::uint64_t seed() override;
};

}  // namespace korvalt
