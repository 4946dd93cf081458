#include "base/memory_reuse.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace korvalt {

void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // Blocks under 32 MiB come from the heap rather than from mappings of their own (32 MiB is
    // where glibc's own adaptive threshold stops growing), and up to 128 MiB of free memory at
    // the top of the heap stays there rather than going back to the kernel.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

void adviseHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // One fault and one mapping for 512 small pages. In a virtual machine a fresh small page
    // costs tens of microseconds on first write and on every copy into it from the kernel; a
    // 65 MB file read into huge pages took 40 ms instead of 700 ms here. Only pages wholly
    // inside the buffer are asked for, so no memory beyond it is ever taken; a reserve larger
    // than what is written still takes only what is written, rounded up to a huge page.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) / kHugePage * kHugePage;
    const std::uintptr_t last = (begin + bytes) / kHugePage * kHugePage;
    if (data != nullptr && last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

void prepareForWriting(void* data, std::size_t bytes) {
    adviseHugePages(data, bytes);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // Linux 5.14 and later; older kernels refuse the request, which costs nothing.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + bytes) / page * page;
    if (data != nullptr && last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

void prepareHeapForWriting(std::size_t bytes) {
    // Huge pages can only back whole 2 MiB pages that no allocation has touched yet: the heap
    // writes a small header in front of every buffer, so buffers of a few hundred kilobytes
    // each, taken from the top of the heap, never get one. A block spanning all of them can.
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (bytes < kHugePage / 2) {
        return;  // a few small pages: faulting them in one at a time costs little
    }
    void* block = std::malloc(bytes + kHugePage);
    if (block == nullptr) {
        return;
    }
    prepareForWriting(block, bytes + kHugePage);
    std::free(block);
}

}  // namespace korvalt
