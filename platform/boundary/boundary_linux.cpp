#include "platform/boundary/boundary.h"

namespace hr {

void PassFailureToHost(std::exception_ptr failure) { std::rethrow_exception(std::move(failure)); }

void CallExportImpl(void (*call)(void*), void* context) { call(context); }

}  // namespace hr
