#include "service/query_jobs.h"

namespace hr {

QueryJobs::QueryJobs(size_t runners, size_t max_jobs, std::chrono::seconds unpolled_lifetime)
    : max_jobs_(max_jobs), unpolled_lifetime_(unpolled_lifetime) {
  for (size_t i = 0; i < runners; ++i) runners_.emplace_back([this] { RunLoop(); });
}

QueryJobs::~QueryJobs() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& runner : runners_) runner.join();
}

bool QueryJobs::IsTicket(const std::string& text) {
  constexpr std::string_view kPrefix = "THREAD_";
  if (text.size() <= kPrefix.size() || text.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  for (size_t i = kPrefix.size(); i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

std::optional<std::string> QueryJobs::Start(int32_t session, std::function<QueryOutcome()> work) {
  std::string ticket;
  {
    std::lock_guard lock(mutex_);
    DropExpired();
    if (jobs_.size() >= max_jobs_) return std::nullopt;
    ticket = "THREAD_" + std::to_string(next_id_++);
    Job& job = jobs_[ticket];
    job.session = session;
    job.work = std::move(work);
    queue_.push_back(ticket);
  }
  wake_.notify_one();
  return ticket;
}

QueryJobs::Poll QueryJobs::Collect(int32_t session, const std::string& ticket) {
  std::lock_guard lock(mutex_);
  const auto it = jobs_.find(ticket);
  if (it == jobs_.end() || it->second.session != session) return {};
  if (!it->second.done) return {PollState::kWaiting, {}};
  Poll poll{PollState::kReady, std::move(it->second.outcome)};
  jobs_.erase(it);
  return poll;
}

void QueryJobs::RunLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const std::string ticket = std::move(queue_.front());
    queue_.pop_front();
    const auto it = jobs_.find(ticket);
    if (it == jobs_.end()) continue;
    std::function<QueryOutcome()> work = std::move(it->second.work);
    lock.unlock();
    QueryOutcome outcome;
    try {
      outcome = work();
    } catch (const std::exception& e) {
      outcome = {false, std::string("SYS: ") + e.what()};
    }
    lock.lock();
    // The map holds nodes that stay put, but a poll cannot have removed an
    // unfinished job, so the ticket is still there.
    const auto done = jobs_.find(ticket);
    if (done != jobs_.end()) {
      done->second.done = true;
      done->second.outcome = std::move(outcome);
      done->second.done_at = std::chrono::steady_clock::now();
    }
  }
}

void QueryJobs::DropExpired() {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->second.done && now - it->second.done_at > unpolled_lifetime_) {
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace hr
