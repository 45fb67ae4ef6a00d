// Every server answer goes through the SOAP answer reader: anything it cannot
// take must raise ESOAPError (ESOAPFault for a fault), and every output of what
// it took must read as each kind or raise ESOAPError.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/soap/soap_call.h"
#include "platform/soap/soap_errors.h"

namespace {

using namespace hr;

template <typename Read>
void ReadOrRefuse(Read read) {
  try {
    read();
  } catch (const ESOAPError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  TSoapAnswer answer;
  try {
    answer = TSoapAnswer(std::move(body));
  } catch (const ESOAPError&) {
    return 0;
  }
  ReadOrRefuse([&] { (void)answer.Utf8(); });
  ReadOrRefuse([&] { (void)answer.Text(); });
  ReadOrRefuse([&] { (void)answer.Int(); });
  ReadOrRefuse([&] { (void)answer.Bool(); });
  ReadOrRefuse([&] { (void)answer.Bytes(); });
  for (const char* name : {"D_ExecuteCatchQueryWithFielInfoResult", "FieldList", "ExeId", "RecCount"}) {
    HR_FUZZ_CHECK(answer.Has(name) || answer.Utf8(name).empty());
    ReadOrRefuse([&] { (void)answer.Text(name); });
    ReadOrRefuse([&] { (void)answer.Int(name); });
    ReadOrRefuse([&] { (void)answer.Bool(name); });
    ReadOrRefuse([&] { (void)answer.Bytes(name); });
  }
  HR_FUZZ_CHECK(answer.Count() > 0 || !answer.Has("FieldList"));
  return 0;
}
