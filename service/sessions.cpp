#include "service/sessions.h"

namespace hr {

void SessionRegistry::Add(int32_t session) {
  std::lock_guard lock(mutex_);
  sessions_.insert(session);
}

bool SessionRegistry::Contains(int32_t session) const {
  std::lock_guard lock(mutex_);
  return sessions_.count(session) != 0;
}

}  // namespace hr
