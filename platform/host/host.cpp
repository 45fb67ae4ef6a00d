// The current host services: one per loaded copy of this library.
#include "platform/host/host.h"

namespace hr {
namespace {

HostServices* g_current = nullptr;

}  // namespace

HostServices& Host() { return g_current ? *g_current : DefaultHostServices(); }

HostServices* SetHostServices(HostServices* services) {
  HostServices* previous = &Host();
  g_current = services;
  return previous;
}

void ShowMessage(const String& text) { Host().MessageBox(text, String(), MsgIcon::None); }

}  // namespace hr
