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

// What a reading of body gives: its outputs' texts, or the kind of error.
std::string Reading(std::string body, const TSoapAnswerOptions& options) {
  try {
    const TSoapAnswer a(std::move(body), 200, options);
    std::string out = std::to_string(a.Count()) + ":" + std::string(a.Utf8());
    for (const char* name : {"ExeId", "RecCount"}) out += "|" + std::string(a.Utf8(name));
    return out;
  } catch (const ESOAPFault&) {
    return "fault";
  } catch (const ESOAPError&) {
    return "error";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  // A long text read apart in pieces of a few bytes on several threads gives
  // what one parse of the whole answer gives.
  TSoapAnswerOptions whole;
  whole.split_bytes = static_cast<size_t>(-1);
  const std::string once = Reading(body, whole);
  for (size_t piece : {size_t{1}, size_t{3}}) {
    TSoapAnswerOptions split;
    split.split_bytes = 4;
    split.piece_bytes = piece;
    split.threads = 3;
    HR_FUZZ_CHECK(Reading(body, split) == once);
  }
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
