#include <winsock2.h>

#include <cstring>

#include "platform/netdb/netdb.h"

namespace hr {
namespace {

// Windows Sockets is started and released around every lookup, so nothing of
// it outlives a call.
class SocketsResolver final : public NameService {
 public:
  std::optional<IPv4Address> FirstIPv4(const std::string& host) override {
    // An empty name would give the local host's addresses; the client never means that.
    if (host.empty()) return std::nullopt;
    WSADATA data;
    WSAStartup(MAKEWORD(2, 0), &data);  // a failed start shows as a failed lookup
    std::optional<IPv4Address> first;
    const hostent* entry = gethostbyname(host.c_str());
    if (entry && entry->h_addrtype == AF_INET && entry->h_length == 4 && entry->h_addr_list &&
        entry->h_addr_list[0]) {
      IPv4Address a;
      std::memcpy(a.data(), entry->h_addr_list[0], 4);
      first = a;
    }
    WSACleanup();
    return first;
  }
};

}  // namespace

NameService& SystemNameService() {
  static SocketsResolver resolver;
  return resolver;
}

}  // namespace hr
