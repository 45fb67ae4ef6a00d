// Host services for tests: message boxes are recorded instead of shown, sleeps
// are counted and pass at once, the clock stands still. Installed for the
// life of the object.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/host.h"

namespace hr::testing {

class RecordingHost : public HostServices {
 public:
  RecordingHost() : previous_(SetHostServices(this)) {}
  ~RecordingHost() override { SetHostServices(previous_); }
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  int MessageBox(const String& text, const String&, MsgIcon) override {
    messages.push_back(text);
    return 1;
  }
  void ProcessMessages() override { ++pumps; }
  void SetCursor(int value) override { cursor = value; }
  int Cursor() const override { return cursor; }
  void Sleep(uint32_t milliseconds) override { slept_ms += milliseconds; }
  LocalDateTime Now() override { return now; }

  std::vector<String> messages;
  int pumps = 0;
  int cursor = kCrDefault;
  uint64_t slept_ms = 0;
  LocalDateTime now{2024, 2, 29, 13, 5, 7, 123};

 private:
  HostServices* previous_;
};

}  // namespace hr::testing
