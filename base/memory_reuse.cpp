#include "base/memory_reuse.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

}  // namespace korvalt
