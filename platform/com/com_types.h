// The base types of the component object runtime, with the widths and names
// the platform gives them.
//
// This header set (platform/com/*.h, reached through com.h) is the only view
// the system has of COM and OLE automation. On this platform the runtime is our
// own; a Windows build puts the system's ole32/oleaut32 behind the same names,
// which is why the layouts, the method order of the interfaces and the calling
// convention (STDMETHODCALLTYPE) follow the platform's own.
#pragma once

#include <cstdint>

// The calling convention of interface methods and of the runtime's entry
// points. The platform uses stdcall on 32-bit Windows (where these types then
// match the system's own byte for byte); elsewhere there is none.
#ifdef _WIN32
#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE __stdcall
#endif
#ifndef STDAPICALLTYPE
#define STDAPICALLTYPE __stdcall
#endif
#else
#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE
#endif
#ifndef STDAPICALLTYPE
#define STDAPICALLTYPE
#endif
#endif

namespace hr {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using USHORT = uint16_t;
using SHORT = int16_t;
using LONG = int32_t;
using ULONG = uint32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using UINT = unsigned int;
using INT = int;
using BOOL = int32_t;
using FLOAT = float;
using DOUBLE = double;
using HRESULT = int32_t;
using SCODE = int32_t;
using LCID = uint32_t;
using DISPID = int32_t;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DATE = double;

// Characters of OLE text are 16 bits wide, as on the platform.
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// Window-system handles; the runtime never has a window, so they stay opaque.
using HWND = void*;
using HACCEL = void*;

struct SIZEL {
  LONG cx;
  LONG cy;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPCRECT = const RECT*;

struct MSG;         // a window message; never delivered here
using LPMSG = MSG*;
struct LOGPALETTE;  // colour schemes are not supported

union ULARGE_INTEGER {
  ULONGLONG QuadPart;
};

struct CY {
  LONGLONG int64;
};

}  // namespace hr
