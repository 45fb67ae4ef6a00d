// The one BSTR allocation that raises instead of answering null, on top of
// whichever SysAllocStringLen the platform has.
#include <limits>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"

namespace hr {

BSTR AllocBStr(StringView text) {
  if (text.size() > std::numeric_limits<UINT>::max()) throw EOleSysError(E_OUTOFMEMORY);
  BSTR result = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!result) throw EOleSysError(E_OUTOFMEMORY);
  return result;
}

}  // namespace hr
