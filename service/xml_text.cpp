#include "service/xml_text.h"

#include <cstdint>

namespace hr {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point from UTF-8 at pos; advances pos. Invalid sequences give U+FFFD
// and skip one byte.
char32_t NextCodePoint(std::string_view s, size_t& pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + extra >= s.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i <= extra; ++i) {
    const auto c = static_cast<unsigned char>(s[pos + i]);
    if ((c & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += extra + 1;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendReference(std::string& out, char32_t cp) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHex[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  out += "&#x";
  while (n > 0) out += digits[--n];
  out += ';';
}

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view utf8, XmlPlace place, bool ascii_only) {
  const bool attribute = place == XmlPlace::kAttribute;
  size_t pos = 0;
  while (pos < utf8.size()) {
    // Runs of plain ASCII go in one piece.
    size_t run = pos;
    while (run < utf8.size()) {
      const auto c = static_cast<unsigned char>(utf8[run]);
      if (c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>' || (attribute && c == '"')) {
        break;
      }
      ++run;
    }
    out.append(utf8.substr(pos, run - pos));
    pos = run;
    if (pos >= utf8.size()) break;
    const char32_t cp = NextCodePoint(utf8, pos);
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': AppendReference(out, cp); break;
      case '\t': case '\n':
        if (attribute) {
          AppendReference(out, cp);
        } else {
          out += static_cast<char>(cp);
        }
        break;
      default: {
        const char32_t shown = cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF ? kReplacement : cp;
        if (ascii_only) {
          AppendReference(out, shown);
        } else {
          AppendUtf8(out, shown);
        }
      }
    }
  }
}

}  // namespace hr
