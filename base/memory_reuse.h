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

// Asks the system to back the whole 2 MiB pages of [data, data + bytes) with huge pages when
// they are first written, for a large buffer reserved ahead of filling (a reserve for as many
// values as the input could hold: only what is written is taken, rounded up to 2 MiB). Does
// nothing where the system has no such request.
void adviseHugePages(void* data, std::size_t bytes);

// Maps the whole pages of [data, data + bytes) for writing in one request, ahead of a loop that
// fills a freshly reserved buffer, asking for huge pages where the buffer spans whole ones.
// Where page faults are costly this takes a fraction of the time of faulting the pages in one at
// a time; pages already mapped are left as they are, and the contents never change. Does
// nothing where the system has no such request.
void prepareForWriting(void* data, std::size_t bytes);

// Maps the next `bytes` of the heap for writing, in huge pages where they fit, ahead of several
// buffers reserved one after the other that are each too small for a huge page of their own: a
// block of that size is mapped and given back, and the buffers are then carved from memory that
// is already mapped. A buffer the heap places elsewhere is only not helped. Works where freed
// memory is kept (keepFreedMemoryForReuse); elsewhere the block goes back to the system when
// freed and nothing is gained.
void prepareHeapForWriting(std::size_t bytes);

}  // namespace korvalt
