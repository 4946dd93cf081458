#pragma once

#include <cstddef>
#include <cstdint>

namespace korvalt {

// One fuzz target's entry point, as the corpus replay finds it by the target's name.
struct FuzzEntry {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

// Every fuzz/<name>_fuzz.cpp of the build, listed by the build itself.
extern const FuzzEntry kFuzzEntries[];
extern const std::size_t kFuzzEntryCount;

}  // namespace korvalt
