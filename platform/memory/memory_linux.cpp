#include <sys/mman.h>

#include <cstdint>

#include "platform/memory/memory.h"

namespace hr {

void AdviseLargeBuffer(void* data, size_t bytes) {
  if (bytes < kLargeBufferBytes) return;
  // Only whole large pages inside the range: the advice applies to the pages
  // it covers, and a neighbour's memory is not touched by it.
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void ReleasePages(void* data, size_t bytes) {
  constexpr uintptr_t kPage = 4096;
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const uintptr_t last = (begin + bytes) & ~(kPage - 1);
  // Private anonymous memory, as large blocks are: dropped pages read as zeros.
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace hr
