// The long text of an answer handed on while it arrives: whatever the answer
// and however its bytes arrive, the reading after the stream gives what the
// reading of the whole answer gives, and where it says the sink took the
// single output's text, the sink was given exactly that text.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/soap/testing/answer_stream_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte: how many bytes arrive at a time.
  const size_t piece = data[0] % 64 + 1;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (const size_t split : {size_t{4}, size_t{32}}) {
    // A sink given the characters, one that reads the body's bytes, and one
    // given the characters made in the body (which may change).
    using hr::testing::SinkKind;
    for (const SinkKind kind : {SinkKind::kCharacters, SinkKind::kInPlace, SinkKind::kInBody}) {
      const hr::testing::StreamedReading r =
          hr::testing::ReadStreamed(body, piece, split, kind == SinkKind::kInBody, kind);
      HR_FUZZ_CHECK(r.streamed == r.whole);
      HR_FUZZ_CHECK(r.took == r.sink_text_is_output);
    }
  }
  return 0;
}
