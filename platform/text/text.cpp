// The text routines that need nothing of the operating system.
#include "platform/text/text.h"

#include <cstring>
#include <string>

namespace hr {

bool IsAsciiText(StringView text) {
  // No early exit: a pass over many megabytes the compiler widens to vectors.
  char16_t seen = 0;
  // A unit of 0x80 or more leaves a high bit set in seen, which later units cannot clear.
  for (char16_t c : text) seen |= c;
  return seen < 0x80;
}

bool IsUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // ASCII, the bulk of most text, eight bytes at a time.
    uint64_t word;
    // memcpy reads the word without needing alignment. The mask picks the top bit of each byte, so
    // zero means eight ASCII bytes.
    if (i + 8 <= n && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080ull) == 0)) {
      i += 8;
      continue;
    }
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte says the length and the range of the first continuation byte.
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only begin overlong forms. The narrower ranges do the rest: E0 needs A0 or
    // more, ED stops at 9F before the surrogates, and F4 at 8F, which ends at U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    else return false;
    // The length test comes first and keeps the reads that follow inside the input.
    if (n - i < len || s[i + 1] < lo || s[i + 1] > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if ((s[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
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

// Returns a view into the argument. Without the casts, bytes from 0x80 up would be negative where
// char is signed, and UTF-8 letters would be trimmed.
std::string_view Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return text.substr(b, e - b);
}

// Matches are found in hay but copied from text, which works because UpperCase maps unit for unit
// and keeps positions. Inserted text is not searched again: replacing "aa" with "b" in "aaa" gives
// "ba".
String ReplaceAll(StringView text, StringView what, StringView with, bool ignore_case) {
  // An empty needle would match without moving pos on, and the loop would not end.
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

std::string EscapeControlChars(std::string_view utf8) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      const auto code = static_cast<unsigned char>(utf8[++i]);
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace hr
