/*
 * Holds the replaceable current name service; while none is installed, the system's resolver
 * answers.
 */
#include "platform/netdb/netdb.h"

namespace hr {
namespace {
NameService* g_current = nullptr;
}

NameService& Names() { return g_current ? *g_current : SystemNameService(); }

NameService* SetNameService(NameService* service) {
  NameService* previous = &Names();
  g_current = service;
  return previous;
}

}  // namespace hr
