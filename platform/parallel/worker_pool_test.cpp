#include "platform/parallel/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <vector>

namespace hr {
namespace {

// Runs work(i) for i in [0, count) on pool.
template <class Work>
void RunOn(WorkerPool& pool, size_t count, const Work& work) {
  pool.Run(count, [](const void* w, size_t i) noexcept { (*static_cast<const Work*>(w))(i); }, &work);
}

// How often each part ran.
struct Tally {
  explicit Tally(size_t count) : runs(count) {}
  void operator()(size_t i) const { runs[i].fetch_add(1); }
  bool EachOnce() const {
    for (const auto& r : runs)
      if (r.load() != 1) return false;
    return true;
  }
  mutable std::vector<std::atomic<int>> runs;
};

// A starter that starts `allowed` threads and then fails as the system does.
WorkerPool::Starter FailingAfter(int allowed) {
  return [allowed, started = std::make_shared<int>(0)](std::function<void()> body) {
    if ((*started)++ >= allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
}

TEST(WorkerPoolTest, EveryPartRunsOnceWhateverThreadsThereAre) {
  struct Case {
    unsigned workers;
    int startable;
    size_t parts;
  };
  const Case cases[] = {{3, 99, 0}, {3, 99, 1}, {3, 99, 2}, {3, 99, 4}, {3, 99, 50}, {0, 99, 7},
                        {4, 1, 9},  {4, 0, 9},  {2, 0, 1}};
  for (const Case& c : cases) {
    WorkerPool pool(c.workers, FailingAfter(c.startable));
    for (int round = 0; round < 3; ++round) {
      Tally tally(c.parts);
      RunOn(pool, c.parts, tally);
      EXPECT_TRUE(tally.EachOnce()) << c.workers << " workers, " << c.startable << " startable, " << c.parts << " parts";
    }
    const unsigned wanted = c.parts > 1 ? std::min<unsigned>(c.workers, static_cast<unsigned>(c.parts - 1)) : 0;
    EXPECT_EQ(pool.Started(), std::min<unsigned>(wanted, static_cast<unsigned>(c.startable)));
  }
}

// Parts that each wait for all the others finish only when they really run at
// once, on the caller and every worker.
TEST(WorkerPoolTest, PartsRunAtOnceOnTheWorkers) {
  constexpr size_t kParts = 4;
  WorkerPool pool(kParts - 1);
  std::atomic<size_t> arrived{0};
  std::atomic<int> met{0};
  RunOn(pool, kParts, [&](size_t) {
    arrived.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (arrived.load() < kParts && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (arrived.load() == kParts) met.fetch_add(1);
  });
  EXPECT_EQ(met.load(), static_cast<int>(kParts));
}

// A part that runs a job of its own, three deep, with fewer workers than
// parts waiting at any time: the callers take what no worker is free for.
TEST(WorkerPoolTest, PartsMayRunJobsOfTheirOwn) {
  WorkerPool pool(2);
  std::atomic<int> leaves{0};
  RunOn(pool, 3, [&](size_t) {
    RunOn(pool, 3, [&](size_t) { RunOn(pool, 4, [&](size_t) { leaves.fetch_add(1); }); });
  });
  EXPECT_EQ(leaves.load(), 3 * 3 * 4);
}

TEST(WorkerPoolTest, CallersOnSeveralThreadsShareThePool) {
  WorkerPool pool(3);
  constexpr int kCallers = 6, kJobs = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      for (int j = 0; j < kJobs; ++j) {
        Tally tally(static_cast<size_t>(1 + (c + j) % 9));
        RunOn(pool, tally.runs.size(), tally);
        if (!tally.EachOnce()) wrong.fetch_add(1);
      }
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(WorkerPoolTest, TheProcessPoolRunsNestedJobs) {
  std::atomic<int> leaves{0};
  RunOnThreads(8, [&](size_t) { RunOnThreads(8, [&](size_t) { leaves.fetch_add(1); }); });
  EXPECT_EQ(leaves.load(), 64);
}

}  // namespace
}  // namespace hr
