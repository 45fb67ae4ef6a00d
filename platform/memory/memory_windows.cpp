#include "platform/memory/memory.h"

namespace hr {

// Large pages need a privilege that a desktop user does not hold, and memory
// of the usual pages is what every allocation gets: no advice to give.
void AdviseLargeBuffer(void*, size_t) {}

}  // namespace hr
