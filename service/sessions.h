// The sessions the service knows: the person numbers Login handed out. They
// live in memory only, so a restarted service has forgotten them and clients
// log in again.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace hr {

class SessionRegistry {
 public:
  void Add(int32_t session);
  bool Contains(int32_t session) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_set<int32_t> sessions_;
};

}  // namespace hr
