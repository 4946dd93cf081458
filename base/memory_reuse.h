#pragma once

#include <cstddef>

namespace korvalt {

// Keeps memory that large, short-lived buffers give back (a decoded activity, a package being
// written, a decoded map tile) inside the process for the next buffer of about the same size.
// By default glibc returns such blocks to the kernel as soon as they are freed, so every load of
// a long activity pays again to fault in the same megabytes; where page faults are costly, as in
// virtual machines, that is most of the load's time. Call once at start-up, before any thread
// starts. Does nothing on other C libraries.
void keepFreedMemoryForReuse();

// Maps the whole pages of [data, data + bytes) for writing in one request, ahead of a loop that
// fills a freshly reserved buffer. Where page faults are costly this takes about half the time of
// faulting the pages in one at a time; pages already mapped are left as they are, and the
// contents never change. Does nothing where the system has no such request.
void prepareForWriting(void* data, std::size_t bytes);

}  // namespace korvalt
