#pragma once

#include <memory>
#include <string>

#include "app/scenario/isom_quiz_pack.h"
#include "base/seams/random_generator.h"

namespace korvalt::isomtest {

// A pack of `count` symbols with codes "100", "101", ... and distinct names per language,
// spread over categories of `perCategory` symbols ("cat0", "cat1", ...).
inline IsomQuizPack makeIsomPack(int count, int perCategory = 100) {
    IsomQuizPack pack;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        pack.symbols.push_back({std::to_string(100 + i), "имя" + n, "name" + n,
                                "cat" + std::to_string(i / perCategory)});
    }
    return pack;
}

inline std::unique_ptr<RandomGenerator> seeded(std::uint64_t seed) {
    return std::make_unique<SeededRandomGenerator>(seed);
}

}  // namespace korvalt::isomtest
