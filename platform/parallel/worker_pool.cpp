#include "platform/parallel/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace hr {

// A job lives on its caller's stack. Workers take it from the queue under the
// pool's lock, counted in active, and the caller returns only once it has left
// the queue and no worker is active on it.
struct WorkerPool::Job {
  Job(parallel_detail::PartCall c, const void* w, size_t n) : call(c), work(w), count(n) {}
  parallel_detail::PartCall call;
  const void* work;
  size_t count;
  std::atomic<size_t> next{0};  // the next part to take
  unsigned active = 0;          // workers taking parts of it
  std::condition_variable done;
};

WorkerPool::WorkerPool(unsigned workers, Starter start) : max_workers_(workers), start_(std::move(start)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

unsigned WorkerPool::Started() const {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned>(workers_.size());
}

std::thread WorkerPool::StartThread(std::function<void()> body) { return std::thread(std::move(body)); }

void WorkerPool::StartWorkers(size_t wanted) {
  wanted = std::min<size_t>(wanted, max_workers_);
  while (workers_.size() < wanted) {
    try {
      workers_.push_back(start_([this] { Work(); }));
    } catch (const std::system_error&) {
      return;  // the job runs on the threads there are; a later one tries again
    }
  }
}

void WorkerPool::Take(Job& job) {
  for (size_t i; (i = job.next.fetch_add(1, std::memory_order_relaxed)) < job.count;) job.call(job.work, i);
}

void WorkerPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;
    Job& job = *jobs_.front();
    ++job.active;
    lock.unlock();
    Take(job);
    lock.lock();
    // Every part is taken: no one else need look at it.
    if (!jobs_.empty() && jobs_.front() == &job) jobs_.pop_front();
    else jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), &job), jobs_.end());
    if (--job.active == 0) job.done.notify_all();
  }
}

void WorkerPool::Run(size_t count, parallel_detail::PartCall call, const void* work) {
  if (count == 0) return;
  if (count == 1 || max_workers_ == 0) {
    for (size_t i = 0; i < count; ++i) call(work, i);
    return;
  }
  Job job(call, work, count);
  size_t to_wake = 0;
  bool wake_all = false;
  {
    std::lock_guard lock(mutex_);
    StartWorkers(count - 1);
    jobs_.push_back(&job);
    to_wake = std::min<size_t>(count - 1, idle_);
    wake_all = to_wake == idle_;
  }
  if (wake_all) wake_.notify_all();
  else
    for (size_t i = 0; i < to_wake; ++i) wake_.notify_one();
  Take(job);
  std::unique_lock lock(mutex_);
  jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), &job), jobs_.end());
  job.done.wait(lock, [&job] { return job.active == 0; });
}

namespace {

std::thread StartKeepingLoaded(std::function<void()> body) {
  static const bool kept = KeepThisBinaryLoaded();
  if (!kept) throw std::system_error(std::make_error_code(std::errc::operation_not_permitted));
  return std::thread(std::move(body));
}

}  // namespace

WorkerPool& WorkerPool::OfProcess() {
  static WorkerPool* const pool = new WorkerPool(ThreadsToUse(0) - 1, StartKeepingLoaded);
  return *pool;
}

namespace parallel_detail {

void RunParts(size_t count, PartCall call, const void* work) { WorkerPool::OfProcess().Run(count, call, work); }

}  // namespace parallel_detail

}  // namespace hr
