// Query answers as the client unwraps and loads them. The first byte chooses
// the path: 0 inflates the rest as a compressed answer's bytes; otherwise its
// low bits are the client's answer flags (zip, plain, base64) and the rest is
// the answer text in UTF-8. A failure must end as an error text and a message,
// never escape.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/query.h"
#include "fuzz/fuzz_env.h"
#include "fuzz/fuzz_input.h"
#include "platform/failure/failure.h"

namespace {

constexpr int64_t kInflateLimit = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A small cap, so a stream that inflates without end is refused quickly.
  setenv("HR_INFLATE_LIMIT", std::to_string(kInflateLimit).c_str(), 1);
  setenv("HR_CIPHER_KEYS", "23456,34567,45678", 1);
  hr::fuzz::InstallQuietHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hr;
  fuzz::FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  THRWebServiceClient client;
  if (mode == 0) {
    std::string stream(in.Rest());
    try {
      InflateAnswer(client, stream);
      HR_FUZZ_CHECK(static_cast<int64_t>(stream.size()) <= kInflateLimit);
    } catch (const Exception&) {
    }
    return 0;
  }
  client.ZipAnswers = mode & 1;
  client.PlainAnswers = mode & 2;
  client.AnswerBase64 = mode & 4;
  const String answer = FromUtf8(in.Rest());
  TClientDataSet dataset;
  String error = u"before";
  const int shown = fuzz::MessagesShown();
  LoadAnswer(client, answer, &dataset, error);
  if (error.empty()) {
    HR_FUZZ_CHECK(fuzz::MessagesShown() == shown && dataset.Active());
  } else {
    HR_FUZZ_CHECK(error.starts_with(u"SYS:") && fuzz::MessagesShown() == shown + 1);
  }
  return 0;
}
