// The report module's interface for hosts: the six exported functions, with C
// linkage and the platform's standard calling convention.
//
// Calling order: SetHRWebServiceClient once, SetRptID for each report, then
// any number of reads of the template that SetRptID opened last. The reads
// require that SetRptID has run at least once. Every call comes from the
// thread that loaded the module (loading enters it into a COM apartment).
//
// Text crosses the boundary as BSTRs (platform/com/bstr.h). A function that
// returns text takes, before its other arguments, the address of the caller's
// BSTR variable: it stores a newly allocated BSTR there and frees the one the
// variable held (so the variable must hold null or a valid BSTR). Both sides
// allocate and free with the same allocator, SysAllocString and
// SysFreeString: the caller frees the last result with SysFreeString. An
// empty result is a null BSTR.
//
// Failures: on Linux a failing call throws HRModuleError (below) across the
// C boundary, its what() the failure's message text in UTF-8; the host must
// catch it (host and module share the C++ runtime).
// On Windows no C++ exception crosses the boundary. A failing call first
// releases what it holds, sets the message as the calling thread's COM error
// information (SetErrorInfo; GetErrorInfo's description is the message) and
// then raises a structured exception (RaiseException) with the code
// 0xE0485201, whose first argument is the address of the message text
// (UTF-16, zero-terminated) and whose second is its length in characters; the
// text stays valid until the next failure on that thread. A host that resumes
// execution gets the neutral result: its variable unchanged, or 0.
// hr::CallExport (platform/boundary/boundary.h) turns either form into a C++
// exception for hosts built from these sources.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "platform/com/bstr.h"

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define HR_STDCALL __stdcall
#else
#define HR_STDCALL
#endif

#if defined(_WIN32)
#define HR_MODULE_API
#else
#define HR_MODULE_API __attribute__((visibility("default")))
#endif

namespace hr {
class THRWebServiceClient;  // client/hr_web_service_client.h
}

// The failure of an exported call, carrying its message text.
struct HRModuleError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

extern "C" {

// Keeps the host's client (not owned; the host keeps it alive while the
// module uses it). Replaces any earlier one.
HR_MODULE_API void HR_STDCALL SetHRWebServiceClient(hr::THRWebServiceClient* client);
// Loads report report_id: a fresh control first, then the report's template,
// opened with its header rows filled.
HR_MODULE_API void HR_STDCALL SetRptID(int32_t report_id);
// The note of the cell at col, row (both counted from 1).
HR_MODULE_API void HR_STDCALL GetCellNote(hr::BSTR* result, int32_t col, int32_t row);
// The content of the cell at col, row (both counted from 1) as text; a null
// cell fails.
HR_MODULE_API void HR_STDCALL GetCellString(hr::BSTR* result, int32_t col, int32_t row);
// The template's user-defined string index, as text.
HR_MODULE_API void HR_STDCALL GetUserString(hr::BSTR* result, uint16_t index);
// The template's user-defined number index, rounded to the nearest integer
// (ties to even); 0 when the template defines none.
HR_MODULE_API int64_t HR_STDCALL GetUserDouble(uint16_t index);

}  // extern "C"

// The exports as a host that loads the module at run time finds them.
using SetHRWebServiceClientProc = void(HR_STDCALL*)(hr::THRWebServiceClient* client);
using SetRptIDProc = void(HR_STDCALL*)(int32_t report_id);
using GetCellNoteProc = void(HR_STDCALL*)(hr::BSTR* result, int32_t col, int32_t row);
using GetCellStringProc = void(HR_STDCALL*)(hr::BSTR* result, int32_t col, int32_t row);
using GetUserStringProc = void(HR_STDCALL*)(hr::BSTR* result, uint16_t index);
using GetUserDoubleProc = int64_t(HR_STDCALL*)(uint16_t index);
