// Large answers are read on several threads at once: a packet's rows, a SOAP
// answer's long text, a base64 text, each cut into parts that need nothing
// from each other.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

namespace hr {

// The threads a large job may use: wanted when it is given, else one per
// processor, at most 8.
inline unsigned ThreadsToUse(unsigned wanted) {
  return wanted != 0 ? wanted : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

namespace parallel_detail {
using PartCall = void (*)(const void* work, size_t part) noexcept;
void RunParts(size_t count, PartCall call, const void* work);
}  // namespace parallel_detail

// Runs work(i) for every i in [0, count), each once, and returns once all are
// done. The parts go to the process's workers, which are started on first
// need and then wait for the next job, and to the calling thread, which takes
// parts as well: where no worker can be started or every worker is busy, the
// rest run here, so a part may itself call RunOnThreads. Parts may run in any
// order and one after another on one thread, so none may wait for another.
// work must not throw.
template <class Work>
void RunOnThreads(size_t count, const Work& work) {
  parallel_detail::RunParts(
      count, [](const void* w, size_t part) noexcept { (*static_cast<const Work*>(w))(part); }, &work);
}

}  // namespace hr
