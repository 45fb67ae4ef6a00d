// The sessions the service knows, and the slowing of password guesses.
//
// The wire form names a session by the person number alone, so a session is
// bound to where its Login came from: a number is valid only for a remote
// address from which that person logged in successfully, and only until it has
// been idle for the idle time. Sessions live in memory only, so a restarted
// service has forgotten them and clients log in again.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hr {

class SessionRegistry {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SessionRegistry(std::chrono::seconds idle_time) : idle_time_(idle_time) {}

  // A successful Login of person from remote.
  void Add(int32_t person, std::string_view remote);
  // True when person logged in from remote and has not been idle for the idle
  // time since; a valid session's idle time starts again.
  bool Use(int32_t person, std::string_view remote);

 private:
  void DropIdle(Clock::time_point now);  // requires mutex_

  const std::chrono::seconds idle_time_;
  std::mutex mutex_;
  std::map<std::pair<int32_t, std::string>, Clock::time_point, std::less<>> last_used_;
  Clock::time_point next_sweep_{};
};

// Failed Logins counted per user name and per remote address. From the
// fifth failure in a row of a name (the twentieth of an address, which many
// people may share), the next attempt waits: a Login earlier than that is
// refused without looking at the password, and each further failure doubles
// the wait (up to max_wait). A successful Login clears the user's and the
// address's count.
class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kFreeUserFailures = 4;
  static constexpr int kFreeAddressFailures = 19;

  LoginThrottle(std::chrono::milliseconds first_wait, std::chrono::milliseconds max_wait)
      : first_wait_(first_wait), max_wait_(max_wait) {}

  // The wait after failures in a row of a name or address allowed
  // free_failures of them: none up to those, then first_wait doubling.
  std::chrono::milliseconds WaitAfter(int failures, int free_failures) const;

  // False while the user or the address has to wait.
  bool MayTry(std::string_view user, std::string_view remote);
  void Failed(std::string_view user, std::string_view remote);
  void Succeeded(std::string_view user, std::string_view remote);

 private:
  struct Record {
    int failures = 0;
    Clock::time_point not_before{};
  };
  void Count(const std::string& key, int free_failures, Clock::time_point now);  // requires mutex_

  const std::chrono::milliseconds first_wait_, max_wait_;
  std::mutex mutex_;
  std::unordered_map<std::string, Record> records_;
};

}  // namespace hr
