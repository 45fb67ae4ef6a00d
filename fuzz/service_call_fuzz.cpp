// The stand-in service parses every posted body as a SOAP call: a refusal is
// a SoapFault, nothing else may escape.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "service/soap_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hr;
  SoapCall call;
  try {
    call = ParseSoapCall(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const SoapFault&) {
    return 0;
  }
  HR_FUZZ_CHECK(call.operation.find(':') == std::string::npos);
  for (const auto& [name, value] : call.params) HR_FUZZ_CHECK(call.Find(name) != nullptr);
  return 0;
}
