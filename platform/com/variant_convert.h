// Automation VARIANT to the platform's Variant.
#pragma once

#include "platform/com/oleauto.h"
#include "platform/variant/variant.h"

namespace hr {

// The value of v (a by-reference value is followed to what it refers to).
// Empty and null stay empty and null, integers become int32_t or int64_t,
// VT_R4/VT_R8 double, VT_BOOL bool, VT_BSTR text (a null BSTR is empty text).
// Raises EConvertError for any other type.
Variant VariantToHr(const VARIANT& v);

}  // namespace hr
