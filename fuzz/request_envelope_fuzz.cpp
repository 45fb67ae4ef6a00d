// The stand-in service reads the request envelope out of whatever a caller
// posts: a refusal is MalformedRequest, nothing else may escape.
#include <cstdint>
#include <cstdlib>

#include "cipher/session_request.h"
#include "fuzz/fuzz_input.h"
#include "service/request_envelope.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("HR_ANSI_CODEPAGE", "CP936", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hr;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RequestEnvelope e;
  try {
    e = DecodeRequestEnvelope(text);
  } catch (const MalformedRequest&) {
    return 0;
  }
  HR_FUZZ_CHECK(ModeTagOf(text) == e.tag);
  // What was read frames back into an envelope that reads the same.
  const std::string tag(text.substr(text.size() - 7));
  const RequestEnvelope again = DecodeRequestEnvelope(
      PackSessionRequest(ToAnsi(IntToStr(e.session)), ToAnsi(FromUtf8(e.statement))) + tag);
  HR_FUZZ_CHECK(again.session == e.session && again.tag == e.tag);
  return 0;
}
