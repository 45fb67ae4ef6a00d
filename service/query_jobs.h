// Queries that run as server threads: the request gets a "THREAD_<n>" ticket
// at once, a few background runners work the queue, and polls with the ticket
// collect the outcome once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hr {

// What a query left: a packet still to be wrapped for the poll, or an error
// text that goes back as it is.
struct QueryOutcome {
  bool is_packet = false;
  std::string text;
};

struct QueryJobLimits {
  size_t max_jobs = 64;          // queued, running or unpolled, in all
  size_t max_session_jobs = 8;   // the same for one session
  size_t max_session_bytes = 256u << 20;  // unpolled outcomes of one session
  std::chrono::seconds unpolled_lifetime{300};  // an unpolled outcome is then dropped
};

class QueryJobs {
 public:
  QueryJobs(size_t runners, QueryJobLimits limits);
  // Stops the runners; queued queries are dropped, running ones finish.
  ~QueryJobs();
  QueryJobs(const QueryJobs&) = delete;
  QueryJobs& operator=(const QueryJobs&) = delete;

  // Queues work for the session and answers its ticket, or nothing when
  // max_jobs queries in all or max_session_jobs of this session are already
  // queued, running or unpolled. An outcome that would take the session's
  // unpolled outcomes past max_session_bytes is replaced by an error text.
  std::optional<std::string> Start(int32_t session, std::function<QueryOutcome()> work);

  enum class PollState { kUnknown, kWaiting, kReady };
  struct Poll {
    PollState state = PollState::kUnknown;
    QueryOutcome outcome;  // when kReady; the ticket is then forgotten
  };
  // A ticket of another session is unknown to this one.
  Poll Collect(int32_t session, const std::string& ticket);

  // True when text is shaped like a ticket ("THREAD_" and digits).
  static bool IsTicket(const std::string& text);

 private:
  struct Job {
    int32_t session = 0;
    std::function<QueryOutcome()> work;
    bool done = false;
    QueryOutcome outcome;
    size_t outcome_bytes = 0;  // counted in the session's share
    std::chrono::steady_clock::time_point done_at;
  };

  void RunLoop();
  void DropExpired();  // requires mutex_

  struct Share {
    size_t jobs = 0;
    size_t bytes = 0;  // of outcomes not yet polled
  };
  void Forget(std::map<std::string, Job>::iterator it);  // requires mutex_

  const QueryJobLimits limits_;
  std::map<int32_t, Share> shares_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  uint64_t next_id_ = 1;
  std::map<std::string, Job> jobs_;
  std::deque<std::string> queue_;
  std::vector<std::thread> runners_;
};

}  // namespace hr
