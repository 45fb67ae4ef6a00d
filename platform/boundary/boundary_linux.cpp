#include "platform/boundary/boundary.h"

#include "platform/failure/failure.h"

namespace hr {

void PassFailureToHost(std::exception_ptr failure) { std::rethrow_exception(std::move(failure)); }

// The module's exception object belongs to the module's code: it must not
// outlive the call, or a host that unloads the module while the failure is on
// its way would be left with an object whose code is gone. The host gets an
// exception of its own instead.
void CallExportImpl(void (*call)(void*), void* context) {
  try {
    call(context);
  } catch (const std::exception& e) {
    throw Exception(std::string_view(e.what()));
  }
}

}  // namespace hr
