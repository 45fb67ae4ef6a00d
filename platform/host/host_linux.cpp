/*
 * Supplies host services to a process without a window system: a message box becomes a line on
 * stderr, the cursor is just a remembered number, and pumping messages does nothing. One instance,
 * made on first use, serves all callers.
 */
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/host/host.h"
#include "platform/host/message_line.h"

namespace hr {
namespace {

class ConsoleHost final : public HostServices {
 public:
  int MessageBox(const String& text, const String& caption, MsgIcon) override {
    std::fprintf(stderr, "%s\n", MessageBoxLine(text, caption).c_str());
    return 1;
  }
  void ProcessMessages() override {}
  void SetCursor(int cursor) override { cursor_ = cursor; }
  int Cursor() const override { return cursor_; }
  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  LocalDateTime Now() override {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The remainder is the part within the second: 5123 ms since the epoch leaves 123.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
  }

 private:
  int cursor_ = kCrDefault;
};

}  // namespace

HostServices& DefaultHostServices() {
  static ConsoleHost host;
  return host;
}

}  // namespace hr
