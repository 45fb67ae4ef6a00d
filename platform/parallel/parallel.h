// Large answers are read on several threads at once: a packet's rows, a SOAP
// answer's long text, a base64 text, each cut into parts that need nothing
// from each other.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace hr {

// The threads a large job may use: wanted when it is given, else one per
// processor, at most 8.
inline unsigned ThreadsToUse(unsigned wanted) {
  return wanted != 0 ? wanted : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// Runs work(i) for every i in [0, count), each on a thread of its own, and
// returns once all are done. Where no more threads can be started, the rest
// run here. The calling thread only waits: one that took a part itself would
// hold up the thread started first, which tends to queue on its core behind
// it. work must not throw.
template <class Work>
void RunOnThreads(size_t count, const Work& work) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  size_t here_from = count;
  for (size_t i = 0; i < count && here_from == count; ++i) {
    try {
      threads.emplace_back([&work, i] { work(i); });
    } catch (const std::system_error&) {
      here_from = i;
    }
  }
  for (size_t i = here_from; i < count; ++i) work(i);
  for (std::thread& t : threads) t.join();
}

}  // namespace hr
