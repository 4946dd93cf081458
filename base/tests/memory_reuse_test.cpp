#include "base/memory_reuse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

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

// Mapping pages ahead of a fill, and asking for huge pages, never changes what they hold,
// whatever the size and the alignment of the range: a few small pages, and a buffer that spans
// whole 2 MiB pages.
TEST(MemoryReuse, PreparingForWritingKeepsTheContents) {
    for (const std::size_t size : {std::size_t{3 * 4096 + 123}, std::size_t{5 << 20} + 123}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> buffer(size);
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            buffer[i] = static_cast<unsigned char>(i * 7);
        }
        const auto before = buffer;
        prepareForWriting(buffer.data() + 1, buffer.size() - 1);
        prepareForWriting(buffer.data(), 10);
        prepareForWriting(nullptr, 0);
        adviseHugePages(buffer.data() + 3, buffer.size() - 3);
        adviseHugePages(nullptr, 0);
        EXPECT_EQ(buffer, before);
    }
}

}  // namespace
}  // namespace korvalt
