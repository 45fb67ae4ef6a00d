// The current host services: one per loaded copy of this library.
#include "platform/host/host.h"

#include "platform/host/message_line.h"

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

std::string MessageBoxLine(const String& text, const String& caption) {
  std::string line = caption.empty() ? ToUtf8(text) : ToUtf8(caption) + ": " + ToUtf8(text);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  // The text may come from a server: no other control reaches the terminal.
  return EscapeControlChars(line);
}

void ShowMessage(const String& text) { Host().MessageBox(text, String(), MsgIcon::None); }

}  // namespace hr
