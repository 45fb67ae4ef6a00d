// What handing a job to other threads costs: the process's parked workers
// against threads started and joined for the job, for parts of no work and of
// 100 microseconds each (where waking a worker, not the part, is what shows).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/parallel/parallel.h"

namespace {

struct Part {
  std::chrono::microseconds busy;
  void operator()(size_t) const {
    const auto until = std::chrono::steady_clock::now() + busy;
    while (std::chrono::steady_clock::now() < until) {
    }
  }
};

Part PartOf(const benchmark::State& state) { return Part{std::chrono::microseconds(state.range(1))}; }

void BM_RunOnThreads(benchmark::State& state) {
  const auto parts = static_cast<size_t>(state.range(0));
  const Part part = PartOf(state);
  for (auto _ : state) hr::RunOnThreads(parts, part);
}

void BM_StartAndJoinThreads(benchmark::State& state) {
  const auto parts = static_cast<size_t>(state.range(0));
  const Part part = PartOf(state);
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < parts; ++i) threads.emplace_back(part, i);
    for (std::thread& t : threads) t.join();
  }
}

BENCHMARK(BM_RunOnThreads)->ArgsProduct({{2, 8}, {0, 100}})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartAndJoinThreads)->ArgsProduct({{2, 8}, {0, 100}})->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
