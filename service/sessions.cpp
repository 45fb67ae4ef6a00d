/*
 * Keeps two in-memory tables: when each person and remote address pair last used its session, and
 * how many logins failed per user name and per address. A session lapses after idle_time_ without
 * use, and repeated failures bring growing waits that MayTry enforces. DropIdle and Count take no
 * lock themselves and run while their caller holds mutex_.
 */
#include "service/sessions.h"

#include <algorithm>

namespace hr {

namespace {

// The most records either table keeps before it forgets the oldest ones; a
// client inventing names or addresses costs bounded memory.
constexpr size_t kMaxRecords = 100000;

std::string UserKey(std::string_view user) { return "u:" + std::string(user); }
std::string AddressKey(std::string_view remote) { return "a:" + std::string(remote); }

}  // namespace

void SessionRegistry::Add(int32_t person, std::string_view remote) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  DropIdle(now);
  if (last_used_.size() >= kMaxRecords) {
    last_used_.erase(std::min_element(last_used_.begin(), last_used_.end(),
                                      [](const auto& a, const auto& b) { return a.second < b.second; }));
  }
  last_used_[{person, std::string(remote)}] = now;
}

bool SessionRegistry::Use(int32_t person, std::string_view remote) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  const auto it = last_used_.find(std::pair<int32_t, std::string>(person, remote));
  if (it == last_used_.end()) return false;
  // Checked here too, because an expired entry can stay in the table until the next sweep. Each
  // successful use restarts the idle time.
  if (now - it->second >= idle_time_) {
    last_used_.erase(it);
    return false;
  }
  it->second = now;
  return true;
}

void SessionRegistry::DropIdle(Clock::time_point now) {
  if (now < next_sweep_) return;
  // Limits the full scan: an idle time of 30 minutes sweeps at most once a minute, one of 20
  // seconds at most every 20 seconds.
  next_sweep_ = now + std::min<Clock::duration>(idle_time_, std::chrono::minutes(1));
  std::erase_if(last_used_, [&](const auto& entry) { return now - entry.second >= idle_time_; });
}

bool LoginThrottle::MayTry(std::string_view user, std::string_view remote) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  // A running wait on either key refuses the attempt. Nothing is counted here; that happens in
  // Failed.
  for (const std::string& key : {UserKey(user), AddressKey(remote)}) {
    const auto it = records_.find(key);
    if (it != records_.end() && now < it->second.not_before) return false;
  }
  return true;
}

std::chrono::milliseconds LoginThrottle::WaitAfter(int failures, int free_failures) const {
  if (failures <= free_failures) return std::chrono::milliseconds(0);
  // With 3 free failures, a first wait of 1 s and a maximum of 60 s, failure 4 waits 1 s, failure
  // 5 2 s, failure 6 4 s, and failure 10 is cut from 64 s to 60 s. The limit of 30 keeps the shift
  // in range.
  const int doublings = std::min(failures - free_failures - 1, 30);
  return std::min<std::chrono::milliseconds>(first_wait_ * (int64_t{1} << doublings), max_wait_);
}

void LoginThrottle::Count(const std::string& key, int free_failures, Clock::time_point now) {
  Record& record = records_[key];
  ++record.failures;
  if (record.failures > free_failures) record.not_before = now + WaitAfter(record.failures, free_failures);
}

void LoginThrottle::Failed(std::string_view user, std::string_view remote) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  if (records_.size() >= kMaxRecords) {
    // Records whose wait is over and that are far from a wait go first.
    std::erase_if(records_, [&](const auto& entry) {
      return entry.second.failures <= kFreeUserFailures || now >= entry.second.not_before + max_wait_;
    });
    // If the sweep frees nothing, the whole table is emptied, counts and waits included, to keep
    // memory bounded.
    if (records_.size() >= kMaxRecords) records_.clear();
  }
  Count(UserKey(user), kFreeUserFailures, now);
  Count(AddressKey(remote), kFreeAddressFailures, now);
}

void LoginThrottle::Succeeded(std::string_view user, std::string_view remote) {
  std::lock_guard lock(mutex_);
  // A success forgets both records, so the next failure of this user or address counts from one
  // again.
  records_.erase(UserKey(user));
  records_.erase(AddressKey(remote));
}

}  // namespace hr
