// The edge between the module's exported functions and their host: how a
// failure inside an export reaches the host, on both targets.
//
// Windows: no C++ exception leaves the library (host and module do not share a
// C++ runtime). An export that fails first releases everything it holds, then
// sets the failure's message as the calling thread's COM error information
// (SetErrorInfo; GetErrorInfo's description is the message) and raises a
// structured exception (RaiseException) with code kModuleFailureCode, whose
// first argument is the address of the message (UTF-16, zero-terminated) and
// whose second is its length in characters. The text stays valid until the
// next failure on the same thread. A host that resumes execution
// (EXCEPTION_CONTINUE_EXECUTION) gets the export's neutral result: nothing is
// assigned to its variables and numbers are 0.
//
// Linux: host and module share one C++ runtime, and the failure reaches the
// host as the exception itself (hr::Exception or a subclass).
#pragma once

#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>

#include "platform/text/text.h"

namespace hr {

// "HR" in a customer exception code (bit 29 set, error severity).
inline constexpr uint32_t kModuleFailureCode = 0xE0485201u;

// Hands the failure to the host as the header describes. Returns only when a
// Windows host resumes execution.
void PassFailureToHost(std::exception_ptr failure);

// Runs the body of an export. A failure leaves the body's frames first (their
// destructors run), then goes to the host.
template <class F>
auto GuardExport(F&& body) -> std::invoke_result_t<F> {
  using Result = std::invoke_result_t<F>;
  std::exception_ptr failure;
  try {
    return std::forward<F>(body)();
  } catch (...) {
    failure = std::current_exception();
  }
  PassFailureToHost(std::move(failure));
  if constexpr (!std::is_void_v<Result>) return Result{};
}

// For the host: calls an export and turns a failure it passed on into an
// hr::Exception of the host's own with the failure's message, on both targets
// (so the failure outlives the module, should the host unload it).
void CallExportImpl(void (*call)(void*), void* context);

template <class F>
auto CallExport(F&& call) -> std::invoke_result_t<F> {
  using Result = std::invoke_result_t<F>;
  if constexpr (std::is_void_v<Result>) {
    CallExportImpl([](void* f) { (*static_cast<std::remove_reference_t<F>*>(f))(); }, &call);
  } else {
    struct Context {
      std::remove_reference_t<F>* call;
      Result result{};
    } context{&call};
    CallExportImpl([](void* c) {
      auto* ctx = static_cast<Context*>(c);
      ctx->result = (*ctx->call)();
    }, &context);
    return context.result;
  }
}

}  // namespace hr
