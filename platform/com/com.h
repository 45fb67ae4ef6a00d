// The system's one view of COM and OLE automation: types, interfaces, BSTR and
// VARIANT, the runtime, and our helpers over them (ComPtr, ComObject,
// WideString, OleVariant, the OLE exceptions).
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_types.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/interfaces.h"
#include "platform/com/oleauto.h"
#include "platform/com/runtime.h"
#include "platform/com/variant_convert.h"
#include "platform/com/wide_string.h"
