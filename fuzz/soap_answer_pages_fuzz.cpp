// The long text of a large answer handed on while it arrives, with the pages
// of the received text given back as it goes (at the body's 2 MB boundaries)
// and put back where the text turns out not to be the answer's output: the
// reading after the stream gives what the reading of the whole answer gives,
// and where it says the sink took the single output's text, the sink was
// given exactly that text. A small input stands for a body of a few MB: a
// run of its bytes repeated in place. (Apart from soap_answer_stream, whose
// small answers run a hundred times faster.)
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/soap/testing/answer_stream_check.h"

namespace {

// Past the text's head that the stream keeps and one large page of the body,
// wherever the buffer lies.
constexpr size_t kGrownBytes = (size_t{2} << 20) + (size_t{64} << 10);

// body with its bytes [at, at + n) repeated in place until it holds about
// kGrownBytes.
std::string Grown(std::string_view body, size_t at, size_t n) {
  n = std::min(n, body.size() - at);
  if (n == 0) return std::string(body);
  std::string grown(body.substr(0, at));
  grown.reserve(kGrownBytes + body.size());
  while (grown.size() + body.size() - at < kGrownBytes) grown.append(body.substr(at, n));
  grown.append(body.substr(at));
  return grown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hr::fuzz::FuzzInput in(data, size);
  // The first byte: the bytes that arrive at a time (4 to 64 kB), and which
  // sink takes the text: one given the characters, one that reads the body's
  // bytes, or (the high bit) one given the characters made in the body. The
  // next two: where the repeated run starts, as a share of
  // the body, and its length.
  const uint8_t first = in.Byte(), at = in.Byte(), n = in.Byte();
  const std::string_view rest = in.Rest();
  const std::string body = Grown(rest, rest.size() * at / 256, n + size_t{1});
  const size_t piece = (first / 2 % 16 + 1) * size_t{4096};
  using hr::testing::SinkKind;
  const SinkKind kind = first & 0x80 ? SinkKind::kInBody : first % 2 == 1 ? SinkKind::kInPlace : SinkKind::kCharacters;
  const hr::testing::StreamedReading r = hr::testing::ReadStreamed(body, piece, 32, true, kind);
  HR_FUZZ_CHECK(r.streamed == r.whole);
  HR_FUZZ_CHECK(r.took == r.sink_text_is_output);
  return 0;
}
