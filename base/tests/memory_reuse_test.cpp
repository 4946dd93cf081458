#include "base/memory_reuse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif

namespace korvalt {
namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// A block of a few megabytes, as a long activity's point list takes, comes from the heap rather
// than from a mapping of its own that would be unmapped, and faulted in again, on every load.
TEST(MemoryReuse, ServesMegabyteBlocksFromTheHeap) {
    keepFreedMemoryForReuse();
    const std::size_t mappedBefore = mallinfo2().hblks;
    void* block = std::malloc(4 * 1024 * 1024);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore);
    std::free(block);
}
#endif

}  // namespace
}  // namespace korvalt
