/*
 * Runs queries on background threads and keeps each outcome until its session polls for it. Start
 * stores a job under a new ticket and queues the ticket; a runner takes it, works without the lock
 * and writes the outcome back; Collect hands the outcome over and forgets the job. One mutex
 * guards the jobs, the queue and the per-session shares, which must change together for the limits
 * to hold.
 */
#include "service/query_jobs.h"

namespace hr {

QueryJobs::QueryJobs(size_t runners, QueryJobLimits limits) : limits_(limits) {
  for (size_t i = 0; i < runners; ++i) runners_.emplace_back([this] { RunLoop(); });
}

QueryJobs::~QueryJobs() {
  {
    // Set under the lock so that a runner cannot test the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& runner : runners_) runner.join();
}

bool QueryJobs::IsTicket(const std::string& text) {
  constexpr std::string_view kPrefix = "THREAD_";
  // The prefix alone is refused: "THREAD_" has 7 characters and at least one digit must follow.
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
    // There is no timer: expired outcomes go only when Start or Collect is called, here before
    // they could count against the limits.
    DropExpired();
    if (jobs_.size() >= limits_.max_jobs) return std::nullopt;
    Share& share = shares_[session];
    if (share.jobs >= limits_.max_session_jobs) return std::nullopt;
    ++share.jobs;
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
  DropExpired();
  const auto it = jobs_.find(ticket);
  // A foreign ticket gets the same answer as one that does not exist, so a session cannot learn
  // which tickets others hold.
  if (it == jobs_.end() || it->second.session != session) return {};
  if (!it->second.done) return {PollState::kWaiting, {}};
  Poll poll{PollState::kReady, std::move(it->second.outcome)};
  Forget(it);
  return poll;
}

void QueryJobs::RunLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Tested before the queue, so queued work is left undone when the object is destroyed.
    if (stopping_) return;
    const std::string ticket = std::move(queue_.front());
    queue_.pop_front();
    const auto it = jobs_.find(ticket);
    if (it == jobs_.end()) continue;
    std::function<QueryOutcome()> work = std::move(it->second.work);
    // The query runs unlocked so that other runners, Start and Collect can go on meanwhile.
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
      Share& share = shares_[done->second.session];
      // With 200 MiB unpolled and a limit of 256 MiB, a 60 MiB answer would make 260, so the error
      // text takes its place and is what gets counted.
      if (share.bytes + outcome.text.size() > limits_.max_session_bytes) {
        outcome = {false, "SYS: the session's answers waiting to be polled would pass the " +
                              std::to_string(limits_.max_session_bytes) + " bytes this service keeps"};
      }
      share.bytes += outcome.text.size();
      done->second.outcome_bytes = outcome.text.size();
      done->second.done = true;
      done->second.outcome = std::move(outcome);
      done->second.done_at = std::chrono::steady_clock::now();
    }
  }
}

void QueryJobs::DropExpired() {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->second.done && now - it->second.done_at > limits_.unpolled_lifetime) {
      // Steps on before the erase, which invalidates only the iterator of the erased job.
      Forget(it++);
    } else {
      ++it;
    }
  }
}

void QueryJobs::Forget(std::map<std::string, Job>::iterator it) {
  const auto share = shares_.find(it->second.session);
  if (share != shares_.end()) {
    --share->second.jobs;
    // Uses the recorded size because Collect has already moved the text out of the job.
    share->second.bytes -= it->second.outcome_bytes;
    if (share->second.jobs == 0) shares_.erase(share);
  }
  jobs_.erase(it);
}

}  // namespace hr
