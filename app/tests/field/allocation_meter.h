#pragma once

#include <cstdint>

namespace korvalt::field_test {

// Bytes asked of the global `operator new` on this thread since it started. Tests read it before
// and after one turn of the window to see how much that turn allocated (a copy of a long list
// made there), without timing anything. Counted in this test program only: its `operator new`
// adds the size and hands the call on to the one it replaces, so the sanitizers still see every
// allocation as their own.
std::uint64_t bytesAllocatedOnThisThread() noexcept;

}  // namespace korvalt::field_test
