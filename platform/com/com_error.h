// Failures of COM and automation calls, as exceptions carrying the HRESULT.
#pragma once

#include "platform/com/hresult.h"
#include "platform/failure/failure.h"

namespace hr {

class EOleError : public Exception {
 public:
  using Exception::Exception;
};

// A failed COM call: the HRESULT and, unless a message is given, the system's
// message for it.
class EOleSysError : public EOleError {
 public:
  explicit EOleSysError(HRESULT code);
  EOleSysError(String message, HRESULT code);

  HRESULT ErrorCode() const noexcept { return code_; }

 private:
  HRESULT code_;
};

// A failed automation call. When the object described the failure, the
// message is its description and Source, HelpFile and HelpContext are its own;
// otherwise they are empty and the message is the system's for the HRESULT.
class EOleException : public EOleSysError {
 public:
  EOleException(String message, HRESULT code, String source, String help_file,
                int32_t help_context);

  const String& Source() const noexcept { return source_; }
  const String& HelpFile() const noexcept { return help_file_; }
  int32_t HelpContext() const noexcept { return help_context_; }

 private:
  String source_;
  String help_file_;
  int32_t help_context_;
};

// Raises EOleSysError for a failure code; success codes pass.
inline void OleCheck(HRESULT hr) {
  if (FAILED(hr)) throw EOleSysError(hr);
}

}  // namespace hr
