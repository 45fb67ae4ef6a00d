// The base64 decoder reads answers from the server as they come: any bytes.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/base64/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hr;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string decoded = Base64Decode(text);
  HR_FUZZ_CHECK(decoded.size() <= size / 4 * 3 + 2);

  // Appending keeps what the buffer held and decodes the same bytes.
  std::string appended = "kept";
  appended.reserve(size);
  Base64DecodeAppend(text, appended);
  HR_FUZZ_CHECK(appended.substr(0, 4) == "kept" && appended.substr(4) == decoded);

  // Cut into pieces of a few characters on several threads, the text decodes
  // to the same bytes.
  for (unsigned threads : {2u, 7u}) {
    std::string pieces = "kept";
    Base64DecodeAppend(text, pieces, {threads, 1});
    HR_FUZZ_CHECK(pieces.substr(4) == decoded);
  }

  // Decoded over itself, on one thread and on several, the text gives the same bytes.
  for (unsigned threads : {1u, 2u, 7u}) {
    std::string in_place(text);
    Base64DecodeInPlace(in_place, {threads, 1});
    HR_FUZZ_CHECK(in_place == decoded);
  }

  // Any bytes survive encoding and decoding.
  const std::string encoded = Base64Encode(text);
  HR_FUZZ_CHECK(Base64Decode(encoded) == text);

  // Given in pieces to the line decoder, a text it takes decodes to the same
  // bytes; the encoder's text it always takes.
  const size_t piece = size % 97 + 1;
  const bool wide = size % 2;  // 32 digits at a time, or a group at a time
  const auto by_lines = [&](std::string_view t, std::string& out) {
    Base64LineDecoder lines({"\r\n"}, {3, 1, wide}, 100);
    for (size_t at = 0; at < t.size(); at += piece)
      if (!lines.Append(t.substr(at, piece), out)) return false;
    return lines.Finish(out);
  };
  std::string lines_out;
  if (by_lines(text, lines_out)) HR_FUZZ_CHECK(lines_out == decoded);
  lines_out.clear();
  HR_FUZZ_CHECK(by_lines(encoded, lines_out) && lines_out == text);
  return 0;
}
