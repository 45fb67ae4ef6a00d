#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/netdb/netdb.h"

namespace hr {
namespace {

class SystemResolver final : public NameService {
 public:
  std::optional<IPv4Address> FirstIPv4(const std::string& host) override {
    // An empty name would be taken for the local host by some resolvers; the
    // client never means that.
    if (host.empty()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return std::nullopt;
    std::optional<IPv4Address> first;
    for (const addrinfo* ai = list; ai && !first; ai = ai->ai_next) {
      if (ai->ai_family != AF_INET || !ai->ai_addr) continue;
      const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
      IPv4Address a;
      std::memcpy(a.data(), &sin->sin_addr.s_addr, 4);
      first = a;
    }
    ::freeaddrinfo(list);
    return first;
  }
};

}  // namespace

NameService& SystemNameService() {
  static SystemResolver resolver;
  return resolver;
}

}  // namespace hr
