// SOAP 1.1 messages of the service: reading a document-style call, writing a
// response or a fault.
//
// A call's body holds one element named after the operation, in the service
// namespace "Corvanetix WebService" (a namespace with a blank, compared as
// plain text), with one child element per input parameter.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/failure/failure.h"

namespace hr {

extern const char* const kServiceNamespace;
extern const char* const kSoapEnvelopeNamespace;

enum class FaultCode { kClient, kServer, kVersionMismatch };

// A request that is answered with a SOAP fault.
class SoapFault : public Exception {
 public:
  SoapFault(FaultCode code, std::string_view message) : Exception(message), code_(code) {}
  FaultCode code() const { return code_; }

 private:
  FaultCode code_;
};

struct SoapCall {
  std::string operation;
  // Parameter elements by local name, their text in UTF-8, in document order.
  std::vector<std::pair<std::string, std::string>> params;

  // The text of the first parameter of that name, or nullptr.
  const std::string* Find(std::string_view name) const;
};

// Raises SoapFault (Client) when body is not a SOAP 1.1 envelope with a body
// holding one element of the service namespace, and (VersionMismatch) for an
// envelope of another SOAP version.
SoapCall ParseSoapCall(std::string_view body);

// <OperationResponse xmlns="Corvanetix WebService"><OperationResult>text
// </OperationResult></OperationResponse> in an envelope; text is UTF-8.
std::string SoapResponse(std::string_view operation, std::string_view result_text);

std::string SoapFaultMessage(FaultCode code, std::string_view message);

}  // namespace hr
