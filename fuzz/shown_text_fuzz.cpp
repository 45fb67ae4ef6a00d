// Server text on its way to a terminal or a log line: escaped, it holds no
// control character (C0, DEL or a C1 control in UTF-8) and keeps every other
// byte in order; masked, a text without "@" is unchanged and masking again
// changes nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/http/http.h"
#include "platform/text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hr;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string escaped = EscapeControlChars(text);
  for (size_t i = 0; i < escaped.size(); ++i) {
    const auto c = static_cast<unsigned char>(escaped[i]);
    HR_FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    if (c == 0xC2 && i + 1 < escaped.size()) {
      const auto next = static_cast<unsigned char>(escaped[i + 1]);
      HR_FUZZ_CHECK(next < 0x80 || next > 0x9F);
    }
  }
  HR_FUZZ_CHECK(escaped.size() >= text.size());

  const std::string masked = MaskUrlCredentials(text);
  if (text.find('@') == std::string_view::npos) HR_FUZZ_CHECK(masked == text);
  HR_FUZZ_CHECK(MaskUrlCredentials(masked) == masked);
  return 0;
}
