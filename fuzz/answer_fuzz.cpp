// Query answers as the client unwraps and loads them. The first byte chooses
// the path: 0 inflates the rest as a compressed answer's bytes, which must end
// as zlib's stream inflate of them alone ends (the same bytes or the same
// message), under the cap and under a cap of a few bytes; otherwise its
// low bits are the client's answer flags (zip, plain, base64) and the rest is
// the answer text in UTF-8. A failure must end as an error text and a message,
// never escape.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "client/answer_decoder.h"
#include "client/query.h"
#include "fuzz/fuzz_env.h"
#include "fuzz/fuzz_input.h"
#include "platform/failure/failure.h"
#include "platform/inflate/inflate.h"

namespace {

constexpr int64_t kInflateLimit = 1 << 20;

// The bytes, or the failure's message.
template <class Inflater>
std::string Outcome(const Inflater& inflate) {
  try {
    return "ok:" + inflate();
  } catch (const hr::Exception& e) {
    return std::string("failed:") + e.what();
  }
}

// The answer's text handed, in pieces its length chooses, to the decoder a
// large answer's text is handed to while it arrives (a ciphered text as it
// reads, a base64 one as the body holds it, its CRs written "&#13;"): where
// the decoder takes the text, the load of what it made (its packet read as it
// grew) ends as the load of the whole text.
template <class Check>
void CompareDecoded(hr::THRWebServiceClient& client, const std::string& text, const Check& check,
                    const std::pair<bool, int>& whole) {
  using namespace hr;
  if (client.ZipAnswers || client.PlainAnswers) return;
  std::string body = text;
  if (client.AnswerBase64) {
    if (text.find('&') != std::string::npos) return;  // it would read as a reference there
    body.clear();
    for (const char c : text) body += c == '\r' ? std::string("&#13;") : std::string(1, c);
  }
  const std::unique_ptr<TAnswerDecoder> decoder = NewAnswerDecoder(client);
  HR_FUZZ_CHECK(decoder != nullptr);
  decoder->Begin(body.size());
  bool taken = true;
  const size_t piece = 1 + body.size() % 61;
  for (size_t at = 0; at < body.size() && taken; at += piece)
    taken = decoder->Write(std::string_view(body).substr(at, piece));
  if (!taken || !decoder->End()) return;
  const auto decoded = check(
      [&](TClientDataSet& ds, String& error) { LoadAnswerUtf8(client, std::string(text), decoder.get(), &ds, error); });
  HR_FUZZ_CHECK(decoded == whole);
}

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
    // The whole-buffer inflate is reached from the stream's eighth byte on.
    for (const int64_t limit : {kInflateLimit, int64_t{1000}}) {
      const std::string reference = Outcome([&] { return InflateStreamed(stream, limit, "compressed answer"); });
      HR_FUZZ_CHECK(Outcome([&] { return Inflate(stream, limit, "compressed answer", {.probe_bytes = 8}); }) ==
                    reference);
    }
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
  const std::string bytes(in.Rest());
  const String answer = FromUtf8(bytes);
  // The answer as text and as the UTF-8 bytes it came in: each loads or fails
  // with one message, and for valid UTF-8 both end alike.
  auto check = [&](auto load) {
    TClientDataSet dataset;
    String error = u"before";
    const int shown = fuzz::MessagesShown();
    client.LastFailure = {};
    load(dataset, error);
    if (error.empty()) {
      HR_FUZZ_CHECK(fuzz::MessagesShown() == shown && dataset.Active());
    } else {
      HR_FUZZ_CHECK(error.starts_with(u"SYS:") && fuzz::MessagesShown() == shown + 1);
      // The cause is kept for the host: the load's failure, or a lost session before it.
      HR_FUZZ_CHECK(client.LastFailure.kind == TCallFailure::kBadAnswer ||
                    client.LastFailure.kind == TCallFailure::kNotLoggedIn);
    }
    return std::make_pair(error.empty(), dataset.Active() ? dataset.RecordCount() : -1);
  };
  const auto as_text = check([&](TClientDataSet& ds, String& error) { LoadAnswer(client, answer, &ds, error); });
  const auto as_bytes =
      check([&](TClientDataSet& ds, String& error) { LoadAnswerUtf8(client, std::string(bytes), &ds, error); });
  if (ToUtf8(answer) == bytes) HR_FUZZ_CHECK(as_text == as_bytes);
  CompareDecoded(client, bytes, check, as_bytes);
  return 0;
}
