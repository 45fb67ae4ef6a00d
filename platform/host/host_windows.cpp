#include <windows.h>
// The header's name for MessageBoxW would rename our own method.
#undef MessageBox

#include "platform/host/host.h"
#include "platform/host/message_line.h"

namespace hr {
namespace {

UINT IconFlags(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Error: return MB_ICONERROR;
    case MsgIcon::Warning: return MB_ICONWARNING;
    case MsgIcon::Information: return MB_ICONINFORMATION;
    case MsgIcon::Question: return MB_ICONQUESTION;
    case MsgIcon::None: break;
  }
  return 0;
}

// The system cursor standing for one of the platform's cursor values; the
// arrow for any other.
LPCWSTR SystemCursor(int cursor) {
  switch (cursor) {
    case -11: return IDC_WAIT;         // hourglass
    case kCrSQLWait: return IDC_WAIT;  // waiting on the database
    case -19: return IDC_APPSTARTING;  // busy in the background
    default: return IDC_ARROW;
  }
}

const wchar_t* Wide(const String& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

class WindowsHost final : public HostServices {
 public:
  int MessageBox(const String& text, const String& caption, MsgIcon icon) override {
    // A console host (hrreport.exe, say) also gets the box as a line on its
    // stderr, as on Linux; a windowed host has none.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) {
      const std::string line = MessageBoxLine(text, caption) + "\n";
      DWORD written = 0;
      WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    // Task-modal without an owner: the module has no window of its own. The
    // answer is passed on, but nothing may depend on it (it is -1 at once
    // where there is no desktop).
    return MessageBoxW(nullptr, Wide(text), caption.empty() ? nullptr : Wide(caption),
                       MB_OK | MB_TASKMODAL | IconFlags(icon));
  }

  void ProcessMessages() override {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The quit request belongs to the host's own loop: put it back.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  void SetCursor(int cursor) override {
    cursor_ = cursor;
    ::SetCursor(LoadCursorW(nullptr, SystemCursor(cursor)));
  }
  int Cursor() const override { return cursor_; }

  void Sleep(uint32_t ms) override { ::Sleep(ms); }

  LocalDateTime Now() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
  }

 private:
  int cursor_ = kCrDefault;
};

}  // namespace

HostServices& DefaultHostServices() {
  static WindowsHost host;
  return host;
}

}  // namespace hr
