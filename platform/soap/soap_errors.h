// Failures of the SOAP runtime. A call that cannot be completed raises one of
// these, or ETransportError (platform/http/http.h) when the exchange itself
// failed: no connection, a limit ran out, a broken or oversized answer.
#pragma once

#include <string>

#include "platform/failure/failure.h"

namespace hr {

// The runtime cannot make or read a call: nothing bound, an answer that is not
// a SOAP answer, an interface whose remote-invocation object is gone.
class ESOAPError : public Exception {
 public:
  using Exception::Exception;
};

// The server answered with a SOAP fault; the message is its fault string.
class ESOAPFault : public ESOAPError {
 public:
  ESOAPFault(String fault_string, String fault_code, int http_status)
      : ESOAPError(std::move(fault_string)), code_(std::move(fault_code)), status_(http_status) {}
  const String& FaultCode() const { return code_; }
  int HttpStatus() const { return status_; }

 private:
  String code_;
  int status_;
};

// The server answered with an HTTP error status and no SOAP fault:
// "HTTP error 404: Not Found".
class ESOAPHTTPError : public ESOAPError {
 public:
  ESOAPHTTPError(String message, int status) : ESOAPError(std::move(message)), status_(status) {}
  int StatusCode() const { return status_; }

 private:
  int status_;
};

}  // namespace hr
