#include "platform/memory/memory.h"

namespace hr {

// Large pages need a privilege that a desktop user does not hold, and memory
// of the usual pages is what every allocation gets: no advice to give.
void AdviseLargeBuffer(void*, size_t) {}

// A heap block's pages are the heap's: the system offers no way to give back
// part of one that keeps the rest, so the memory stays until the block goes.
void ReleasePages(void*, size_t) {}

}  // namespace hr
