#pragma once

#include <cstdint>

namespace korvalt::work_meter {

// Steps of work done on this thread by the searches that take names or values from a file: a
// key compared or an index probed in a JSON object, a set, a map or a keyed record. Tests read it
// before and after a read or a write to hold the work proportional to the input without timing
// anything; nothing in the program reads it.
inline thread_local std::uint64_t stepsOnThisThread = 0;

inline void add(std::uint64_t steps = 1) noexcept {
    stepsOnThisThread += steps;
}
inline std::uint64_t steps() noexcept {
    return stepsOnThisThread;
}

// Elements of long lists whose text was counted on this thread without being written
// (JsonLazyLists::count, which measures a session against its bounds): tests read it to see on
// which thread a long session was measured.
inline thread_local std::uint64_t countedOnThisThread = 0;

inline void addCounted(std::uint64_t elements) noexcept {
    countedOnThisThread += elements;
}
inline std::uint64_t counted() noexcept {
    return countedOnThisThread;
}

}  // namespace korvalt::work_meter
