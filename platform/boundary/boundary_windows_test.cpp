// What a host sees of a failing export in another library: a structured
// exception with our code and the message as its argument, the message as
// the thread's COM error information, and the export's frames already left.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/boundary/boundary.h"
#include "platform/failure/failure.h"

namespace hr {
namespace {

// The library is found by its undecorated export names, as a host finds the module's.
using FailWithFn = int(__stdcall*)(const char16_t*);
using BodyReleasedFn = int(__stdcall*)();

HMODULE Library() {
  static HMODULE library = LoadLibraryA(HR_FAILING_MODULE);
  return library;
}
FailWithFn FailWith() { return reinterpret_cast<FailWithFn>(reinterpret_cast<void*>(GetProcAddress(Library(), "FailWith"))); }
BodyReleasedFn BodyReleased() { return reinterpret_cast<BodyReleasedFn>(reinterpret_cast<void*>(GetProcAddress(Library(), "BodyReleased"))); }

struct Seen {
  DWORD code = 0;
  std::u16string message;
  bool released = false;
};
Seen g_seen;

::LONG CALLBACK RecordAndResume(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (r->ExceptionCode != kModuleFailureCode) return EXCEPTION_CONTINUE_SEARCH;
  g_seen.code = r->ExceptionCode;
  if (r->NumberParameters >= 2)
    g_seen.message.assign(reinterpret_cast<const char16_t*>(r->ExceptionInformation[0]),
                          static_cast<size_t>(r->ExceptionInformation[1]));
  g_seen.released = BodyReleased()() == 1;
  return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(WindowsBoundary, HostSeesOurCodeTheMessageAndTheErrorInfo) {
  ASSERT_NE(Library(), nullptr);
  ASSERT_NE(FailWith(), nullptr);
  ASSERT_NE(BodyReleased(), nullptr);
  PVOID handler = AddVectoredExceptionHandler(1, &RecordAndResume);
  const int result = FailWith()(u"报表 7: SYS: no such table");
  RemoveVectoredExceptionHandler(handler);
  EXPECT_EQ(result, 0);  // resumed: the neutral result
  EXPECT_EQ(g_seen.code, kModuleFailureCode);
  EXPECT_EQ(g_seen.message, u"报表 7: SYS: no such table");
  EXPECT_TRUE(g_seen.released);

  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  ASSERT_EQ(info->GetDescription(&description), S_OK);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(description)), u"报表 7: SYS: no such table");
  SysFreeString(description);
  info->Release();
}

TEST(WindowsBoundary, CallExportTurnsItIntoAnExceptionOfTheHost) {
  try {
    CallExport([] { return FailWith()(u"ERROR010: bad answer"); });
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"ERROR010: bad answer");
  }
}

}  // namespace
}  // namespace hr
