#pragma once

namespace korvalt {

// Keeps memory that large, short-lived buffers give back (a decoded activity, a package being
// written, a decoded map tile) inside the process for the next buffer of about the same size.
// By default glibc returns such blocks to the kernel as soon as they are freed, so every load of
// a long activity pays again to fault in the same megabytes; where page faults are costly, as in
// virtual machines, that is most of the load's time. Call once at start-up, before any thread
// starts. Does nothing on other C libraries.
void keepFreedMemoryForReuse();

}  // namespace korvalt
