// The default host services drive the calling thread's own message queue.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/host/host.h"

namespace hr {
namespace {

int g_delivered = 0;

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) {
    ++g_delivered;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(WindowsHost, ProcessMessagesDispatchesPendingAndLeavesQuitToTheHost) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountingProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"HrHostTestSink";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND sink = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(sink, nullptr);

  HostServices& host = DefaultHostServices();
  for (int i = 0; i < 3; ++i) PostMessageW(sink, WM_APP, 0, 0);
  host.ProcessMessages();
  EXPECT_EQ(g_delivered, 3);

  // A quit request stops the pump and stays queued for the host's own loop.
  PostQuitMessage(7);
  PostMessageW(sink, WM_APP, 0, 0);
  host.ProcessMessages();
  MSG msg;
  bool quit_found = false;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit_found = true;
      EXPECT_EQ(msg.wParam, 7u);
    }
  }
  EXPECT_TRUE(quit_found);
  DestroyWindow(sink);
}

TEST(WindowsHost, CursorAndMessageBoxNeverBlock) {
  HostServices& host = DefaultHostServices();
  host.SetCursor(kCrSQLWait);
  EXPECT_EQ(host.Cursor(), kCrSQLWait);
  host.SetCursor(kCrDefault);
  EXPECT_EQ(host.Cursor(), kCrDefault);
  // Without a desktop the box answers at once; nothing may wait on it. A
  // console program also gets it as a line on stderr.
  ::testing::internal::CaptureStderr();
  host.MessageBox(u"报表 ERROR010:\r\ntest", u"HR", MsgIcon::Error);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "HR: 报表 ERROR010:  test\n");
}

}  // namespace
}  // namespace hr
