// The threads behind RunOnThreads: started once, as jobs first need them, then
// parked until the next job, so that a job of a millisecond pays a wake-up
// rather than a thread's start and join.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/parallel/parallel.h"

namespace hr {

class WorkerPool {
 public:
  // Starts a thread that runs body; throws std::system_error when it cannot.
  using Starter = std::function<std::thread(std::function<void()> body)>;

  // At most `workers` threads, each started by start when a job first finds
  // too few.
  explicit WorkerPool(unsigned workers, Starter start = StartThread);
  // Stops and joins the workers. REQUIRES: no job is running.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs call(work, i) for every i in [0, count) on the calling thread and
  // on up to count - 1 workers, and returns once every part is done. Where
  // a worker cannot be started, the pool does with those it has (perhaps
  // none). call may itself run a job of this pool.
  void Run(size_t count, parallel_detail::PartCall call, const void* work);

  unsigned Started() const;

  // The process's pool: up to ThreadsToUse(0) - 1 workers beside the calling
  // thread. It is never destroyed and its workers never joined, so nothing
  // waits for a thread at process exit or while a library is unloaded (under
  // the Windows loader lock, a join there would never return); the binary
  // that holds it stays loaded once a worker has started, since parked
  // workers wait in its code. The process's end ends them.
  static WorkerPool& OfProcess();

  static std::thread StartThread(std::function<void()> body);

 private:
  struct Job;
  void StartWorkers(size_t wanted);  // REQUIRES: mutex_ held
  void Work();
  static void Take(Job& job);

  const unsigned max_workers_;
  const Starter start_;
  mutable std::mutex mutex_;  // guards what follows and every queued job's active count
  std::condition_variable wake_;
  std::deque<Job*> jobs_;  // jobs that may have parts left to take, oldest first
  std::vector<std::thread> workers_;
  unsigned idle_ = 0;
  bool stop_ = false;
};

// Keeps the program or library that this code is linked into loaded until
// the process ends; false when the loader refuses.
bool KeepThisBinaryLoaded();

}  // namespace hr
