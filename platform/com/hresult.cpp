/*
 * Looks a result code up in a fixed table and, when it is not there, formats the number itself, so
 * the caller gets readable text for unlisted codes too. No state is kept between calls.
 */
#include "platform/com/hresult.h"

#include <cstdio>

namespace hr {

// The parameter hides the namespace of the same name inside this function.
String HResultMessage(HRESULT hr) {
  struct Entry {
    HRESULT code;
    const char16_t* text;
  };
  // Searched from the top, so the first entry for a code wins. A constant added to hresult.h needs
  // an entry here too, or its message falls back to the bare number.
  static constexpr Entry kMessages[] = {
      {S_OK, u"The operation completed successfully."},
      {S_FALSE, u"Incorrect function."},
      {E_NOTIMPL, u"Not implemented."},
      {E_NOINTERFACE, u"No such interface supported."},
      {E_POINTER, u"Invalid pointer."},
      {E_ABORT, u"Operation aborted."},
      {E_FAIL, u"Unspecified error."},
      {E_UNEXPECTED, u"Catastrophic failure."},
      {E_ACCESSDENIED, u"Access is denied."},
      {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
      {E_INVALIDARG, u"The parameter is incorrect."},
      {RPC_E_CHANGED_MODE, u"Cannot change thread mode after it is set."},
      {DISP_E_UNKNOWNINTERFACE, u"Unknown interface."},
      {DISP_E_MEMBERNOTFOUND, u"Member not found."},
      {DISP_E_PARAMNOTFOUND, u"Parameter not found."},
      {DISP_E_TYPEMISMATCH, u"Type mismatch."},
      {DISP_E_UNKNOWNNAME, u"Unknown name."},
      {DISP_E_NONAMEDARGS, u"No named arguments."},
      {DISP_E_BADVARTYPE, u"Bad variable type."},
      {DISP_E_EXCEPTION, u"Exception occurred."},
      {DISP_E_OVERFLOW, u"Out of present range."},
      {DISP_E_BADPARAMCOUNT, u"Invalid number of parameters."},
      {DISP_E_PARAMNOTOPTIONAL, u"Parameter not optional."},
      {CLASS_E_NOAGGREGATION, u"Class does not support aggregation (or class object is remote)."},
      {CLASS_E_CLASSNOTAVAILABLE, u"ClassFactory cannot supply requested class."},
      {REGDB_E_CLASSNOTREG, u"Class not registered."},
      {CONNECT_E_NOCONNECTION, u"The connection point has no such connection."},
      {CONNECT_E_ADVISELIMIT, u"The connection point cannot take more connections."},
      {CONNECT_E_CANNOTCONNECT, u"The sink does not support the connection point's interface."},
      {CO_E_NOTINITIALIZED, u"CoInitialize has not been called."},
      {CO_E_CLASSSTRING, u"Invalid class string."},
      {CO_E_DLLNOTFOUND, u"DLL for class not found."},
      {CO_E_ERRORINDLL, u"Error in the DLL."},
      {HRESULT_ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
  };
  // Only the exact value matches; severity plays no part. An unlisted success code such as 2
  // therefore also reads as an error, "Error 0x00000002".
  for (const Entry& e : kMessages)
    if (e.code == hr) return e.text;
  // "Error 0x" and eight digits take 16 characters, 17 with the terminator, so the text is not cut
  // off.
  char buf[24];
  // The cast gives %X the unsigned argument it expects: -1 prints as "Error 0xFFFFFFFF".
  std::snprintf(buf, sizeof buf, "Error 0x%08X", static_cast<unsigned>(hr));
  return FromUtf8(buf);
}

}  // namespace hr
