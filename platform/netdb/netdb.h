// The name service: host names to IPv4 addresses.
//
// One NameService is current per loaded copy of this library. The default one
// asks the system's resolver; tests install one that answers from a table, so
// nothing of theirs depends on a network.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace hr {

using IPv4Address = std::array<uint8_t, 4>;  // in network order

class NameService {
 public:
  virtual ~NameService() = default;
  // The first IPv4 address the name service gives for host (8-bit text in the
  // ANSI code page), or nothing when it gives none. A dotted IPv4 address is
  // its own answer. Blocks until the service answers.
  virtual std::optional<IPv4Address> FirstIPv4(const std::string& host) = 0;
};

// The current service. Never null.
NameService& Names();
// Installs a service (not owned; it must outlive its use) and answers the
// previous one. nullptr restores the system's.
NameService* SetNameService(NameService* service);
// The system's resolver.
NameService& SystemNameService();

}  // namespace hr
