// Globally unique identifiers: class ids and interface ids.
#pragma once

#include <optional>

#include "platform/com/com_types.h"
#include "platform/text/text.h"

namespace hr {

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

bool operator==(const GUID& a, const GUID& b) noexcept;
inline bool IsEqualGUID(REFGUID a, REFGUID b) noexcept { return a == b; }

// The all-zero id the platform calls IID_NULL / GUID_NULL.
inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;

// The registry form "{DD44C0EA-B2CF-11D1-8DD3-444553540000}", upper-case hex.
String GUIDToString(REFGUID id);
// Reads the registry form (braces required, hex digits of either case).
// Nothing when the text is not exactly that form.
std::optional<GUID> TryStringToGUID(StringView text);
std::optional<GUID> TryStringToGUID(std::string_view text);
// As TryStringToGUID; raises EOleSysError(CO_E_CLASSSTRING) on bad text.
GUID StringToGUID(StringView text);

}  // namespace hr
