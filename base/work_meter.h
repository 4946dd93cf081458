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

}  // namespace korvalt::work_meter
