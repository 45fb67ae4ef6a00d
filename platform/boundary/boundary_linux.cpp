#include "platform/boundary/boundary.h"

#include <string>

#include "platform/failure/failure.h"

namespace hr {

void PassFailureToHost(std::exception_ptr failure) { std::rethrow_exception(std::move(failure)); }

void CallExportImpl(void (*call)(void*), void* context) {
  try {
    call(context);
  } catch (const std::exception& e) {
    // The exception object and its type live in the module: once the host
    // unloads it (say, while this exception unwinds), reading it would crash.
    // The host gets its own copy of the message.
    throw Exception(std::string_view(std::string(e.what())));
  }
}

}  // namespace hr
