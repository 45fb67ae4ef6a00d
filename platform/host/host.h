// The host's user-interface services the system relies on: modal message
// boxes, the message pump, the screen cursor, sleeping and the local clock.
//
// One HostServices instance is current per loaded copy of this library. The
// default one on Linux writes each message box as one line to stderr and
// returns at once; on Windows it shows MessageBoxW and drives the calling
// thread's own message queue and cursor. Tests and host programs install their
// own with SetHostServices.
#pragma once

#include <cstdint>

#include "platform/text/text.h"

namespace hr {

enum class MsgIcon { None, Error, Warning, Information, Question };

// Local date and time with milliseconds.
struct LocalDateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Screen cursor values the system uses.
inline constexpr int kCrDefault = 0;
inline constexpr int kCrSQLWait = -17;

class HostServices {
 public:
  virtual ~HostServices() = default;
  // A modal message box; answers the button pressed (the system never looks).
  virtual int MessageBox(const String& text, const String& caption, MsgIcon icon) = 0;
  // Lets the host's message queue process pending messages.
  virtual void ProcessMessages() = 0;
  virtual void SetCursor(int cursor) = 0;
  virtual int Cursor() const = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
  virtual LocalDateTime Now() = 0;
};

// The current services. Never null.
HostServices& Host();
// Installs services (not owned; they must outlive their use) and answers the
// previous ones. nullptr restores the default.
HostServices* SetHostServices(HostServices* services);
// The default services of this platform.
HostServices& DefaultHostServices();

// A plain message box: the text alone, no caption, no icon.
void ShowMessage(const String& text);

}  // namespace hr
