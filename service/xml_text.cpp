/*
 * Turns UTF-8 into text that XML can carry, either as escaped content or as a name.
 * AppendXmlEscaped and XmlName both walk the input through NextCodePoint, which moves on by at
 * least one byte even on bad input, so their loops end. What cannot be kept is replaced, by U+FFFD
 * in content and by an underscore in a name. XmlEscapedSizeBound counts bytes without decoding and
 * rests on the replacement sizes used here, so it has to change with them.
 */
#include "service/xml_text.h"

#include <cstdint>

namespace hr {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point from UTF-8 at pos; advances pos. Invalid sequences give U+FFFD
// and skip one byte.
char32_t NextCodePoint(std::string_view s, size_t& pos) {
  // The caller must keep pos below the size, as the lead byte is read unchecked.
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
  // The last byte needed is at pos + extra: in a text of two bytes, a two-byte lead at 0 passes
  // and one at 1 is cut off.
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
  // Refuses overlong forms, surrogates and values past U+10FFFF. C0 80 decodes to 0, below the
  // 0x80 that two bytes must reach, so each of its bytes ends up as its own U+FFFD.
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
  // Digits come lowest first and are written out in reverse: U+20AC gives C, A, 0, 2 and so
  // &#x20AC;. Eight places hold any 32-bit value.
  do {
    digits[n++] = kHex[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  out += "&#x";
  while (n > 0) out += digits[--n];
  out += ';';
}

// The characters XML 1.0 (fifth edition) lets begin a name, less the colon.
bool NameStartChar(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool NameChar(char32_t c) {
  return NameStartChar(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

size_t XmlEscapedSizeBound(std::string_view utf8) {
  size_t size = utf8.size();
  for (const char c : utf8) {
    switch (c) {
      // Each case adds what the output has beyond the byte already counted: an ampersand becomes
      // five bytes, so four more. A double quote stays at one, which holds for text but not for an
      // attribute, where it takes six.
      case '&': size += 4; break;
      case '<': case '>': size += 3; break;
      default:
        // A control character takes at most a reference (five bytes), a
        // byte of invalid UTF-8 a U+FFFD (three).
        if (static_cast<unsigned char>(c) < 0x20) size += 4;
        if (static_cast<unsigned char>(c) >= 0x80) size += 2;
    }
  }
  return size;
}

std::string XmlName(std::string_view utf8) {
  std::string name;
  name.reserve(utf8.size() + 1);
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t start = pos;
    const char32_t cp = NextCodePoint(utf8, pos);
    const std::string_view bytes = utf8.substr(start, pos - start);
    // U+FFFD also stands for invalid UTF-8, which is no name character.
    const bool valid = cp != kReplacement || bytes == "\xEF\xBF\xBD";
    // The prefix comes on top of the character's own output: "1a" gives "_1a", while " a" gives
    // "__a" because the space is replaced as well.
    if (start == 0 && !(valid && NameStartChar(cp))) name += '_';
    if (valid && NameChar(cp)) {
      name.append(bytes);
    } else {
      name += '_';
    }
  }
  if (name.empty()) name.push_back('_');
  return name;
}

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
      // An XML parser turns a raw CR into LF, and raw tabs and line feeds in an attribute into
      // spaces; a reference is exempt from both.
      case '\r': AppendReference(out, cp); break;
      case '\t': case '\n':
        if (attribute) {
          AppendReference(out, cp);
        } else {
          out += static_cast<char>(cp);
        }
        break;
      default: {
        // U+FFFE and U+FFFF pass the decoder as well-formed UTF-8 but are not XML characters, so
        // they are replaced here.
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
