/*
 * Carries a failure out of an export as a structured exception and, on the host side, turns it
 * back into a C++ one. The two halves meet in a vectored handler, which runs on the raising
 * thread, so thread-local variables are enough to pass the message on.
 */
#include "platform/boundary/boundary.h"

#include "platform/com/com_windows.h"
#include "platform/failure/failure.h"

namespace hr {
namespace {

// The message of the last failure on this thread, kept for the exception's
// argument.
thread_local String t_message;

String MessageOfFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    return MessageOf(e);
  } catch (...) {
    return u"unknown failure";
  }
}

void SetComErrorInfo(const String& message) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return;
  create->SetDescription(const_cast<::LPOLESTR>(reinterpret_cast<const wchar_t*>(message.c_str())));
  create->SetSource(const_cast<::LPOLESTR>(L"hrreport module"));
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    // SetErrorInfo takes its own reference, so both local ones are released here.
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

// The host side: a failure raised while this thread is in CallExport.
thread_local bool t_calling = false;
thread_local bool t_failed = false;
thread_local String t_received;

::LONG CALLBACK CatchModuleFailure(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  // The handler sees exceptions from the whole process; it takes only this code, raised on a
  // thread inside CallExportImpl.
  if (!t_calling || r->ExceptionCode != kModuleFailureCode || r->NumberParameters < 2)
    return EXCEPTION_CONTINUE_SEARCH;
  t_failed = true;
  // Copied now, because the argument points at text that the thread's next failure overwrites.
  t_received.assign(reinterpret_cast<const char16_t*>(r->ExceptionInformation[0]),
                    static_cast<size_t>(r->ExceptionInformation[1]));
  // RaiseException then returns, the export yields its neutral result, and CallExportImpl throws
  // once call is back.
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

void PassFailureToHost(std::exception_ptr failure) {
  t_message = MessageOfFailure(std::move(failure));
  failure = nullptr;  // the exception object is freed before the host sees the failure
  SetComErrorInfo(t_message);
  const ULONG_PTR args[2] = {reinterpret_cast<ULONG_PTR>(t_message.c_str()), static_cast<ULONG_PTR>(t_message.size())};
  // Flags of 0 keep the exception continuable, which resuming requires.
  RaiseException(kModuleFailureCode, 0, 2, args);
}

void CallExportImpl(void (*call)(void*), void* context) {
  static PVOID handler = AddVectoredExceptionHandler(1, &CatchModuleFailure);
  (void)handler;
  // Restores the previous value, so a nested call leaves the outer one still catching.
  struct Calling {
    bool outer = std::exchange(t_calling, true);
    ~Calling() { t_calling = outer; }
  } calling;
  t_failed = false;
  call(context);
  if (std::exchange(t_failed, false)) throw Exception(t_received);
}

}  // namespace hr
