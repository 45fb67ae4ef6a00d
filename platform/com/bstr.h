// BSTR: the automation text type.
//
// A BSTR points at 16-bit characters that follow a 32-bit prefix holding the
// text's length in bytes, and ends with a 16-bit zero that the length does not
// count. A null BSTR is the empty text. Every BSTR is made with SysAllocString
// or SysAllocStringLen and freed with SysFreeString of the same allocator:
// text that crosses a component boundary is freed by whoever receives it.
#pragma once

#include "platform/com/com_types.h"
#include "platform/text/text.h"

namespace hr {

using BSTR = OLECHAR*;

// A copy of the zero-terminated text; null for null. Null when out of memory.
BSTR SysAllocString(const OLECHAR* text);
// A BSTR of length characters copied from text, or zero-filled when text is
// null. Null when out of memory.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Null is allowed and does nothing.
void SysFreeString(BSTR text);
// Length in characters; 0 for null.
UINT SysStringLen(BSTR text);
// Length in bytes; 0 for null.
UINT SysStringByteLen(BSTR text);

// A new BSTR holding text (a valid empty BSTR for empty text). Raises
// EOleSysError(E_OUTOFMEMORY) when the allocation fails.
BSTR AllocBStr(StringView text);
// The text of a BSTR; empty for null.
inline StringView BStrView(BSTR text) { return StringView(text ? text : u"", SysStringLen(text)); }

}  // namespace hr
