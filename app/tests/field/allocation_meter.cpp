#include "app/tests/field/allocation_meter.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace korvalt::field_test {
namespace {

// Constant-initialised: no thread-local constructor runs inside operator new.
thread_local std::uint64_t allocatedOnThisThread = 0;

using OperatorNew = void* (*)(std::size_t);

// The operator new this one replaces (the C++ library's, or AddressSanitizer's), so that every
// block is still made, and later freed, by the allocator that owns it.
OperatorNew replacedOperatorNew() {
    static const OperatorNew next = [] {
        auto* found = reinterpret_cast<OperatorNew>(dlsym(RTLD_NEXT, "_Znwm"));
        if (found == nullptr) {
            std::fputs("allocation_meter: the replaced operator new was not found\n", stderr);
            std::abort();
        }
        return found;
    }();
    return next;
}

}  // namespace

std::uint64_t bytesAllocatedOnThisThread() noexcept {
    return allocatedOnThisThread;
}

}  // namespace korvalt::field_test

void* operator new(std::size_t size) {
    korvalt::field_test::allocatedOnThisThread += size;
    return korvalt::field_test::replacedOperatorNew()(size);
}
