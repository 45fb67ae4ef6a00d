// The text routines that need nothing of the operating system.
#include "platform/text/text.h"

#include <string>

namespace hr {

bool IsAsciiText(StringView text) {
  // No early exit: a pass over many megabytes the compiler widens to vectors.
  char16_t seen = 0;
  for (char16_t c : text) seen |= c;
  return seen < 0x80;
}

String IntToStr(int64_t value) {
  std::string s = std::to_string(value);
  return String(s.begin(), s.end());
}

String Trim(StringView text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] <= 32) ++b;
  while (e > b && text[e - 1] <= 32) --e;
  return String(text.substr(b, e - b));
}

std::string_view Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return text.substr(b, e - b);
}

String ReplaceAll(StringView text, StringView what, StringView with, bool ignore_case) {
  if (what.empty()) return String(text);
  String hay = ignore_case ? UpperCase(text) : String(text);
  String needle = ignore_case ? UpperCase(what) : String(what);
  String out;
  size_t pos = 0;
  while (true) {
    size_t hit = hay.find(needle, pos);
    if (hit == String::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(with);
    pos = hit + needle.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace hr
