// Escaped text of plain markup read where it lies, without the parser:
// attribute names and values of plain entries (plain_tags.h) and character
// data with no markup in it, read as the parser reads them with character
// references, white space in values turned into blanks and line ends
// normalised, byte for byte, so that a reader of the plain parts of a
// document takes what the parse of the whole document takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace hr::markup {

// The parser's name bytes: a name starts with a letter, "_", ":" or a byte of
// a multi-byte character, and goes on with those, digits, "-" and ".".
inline constexpr std::array<uint8_t, 256> kNameByte = [] {
  std::array<uint8_t, 256> set{};
  for (int c = 0; c < 256; ++c) {
    const bool start = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    const bool more = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    set[static_cast<size_t>(c)] = static_cast<uint8_t>((start ? 2 : 0) | (more ? 1 : 0));
  }
  return set;
}();

// Whether the parser reads name as one name. A plain entry's names are runs
// of bytes that cannot end a name; the parser refuses the document where one
// of them is not a name to it.
inline bool IsParsedName(std::string_view name) {
  if (name.empty() || !(kNameByte[static_cast<uint8_t>(name[0])] & 2)) return false;
  for (const char c : name.substr(1))
    if (!(kNameByte[static_cast<uint8_t>(c)] & 1)) return false;
  return true;
}

// After its '&', a reference is made of letters, digits and '#' up to the
// byte that decides what it is (its ';', or any other byte).
inline constexpr std::array<bool, 256> kInReference = [] {
  std::array<bool, 256> set{};
  for (int c = 0; c < 256; ++c) {
    const int lower = c | 0x20;
    set[static_cast<size_t>(c)] = (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'z') || c == '#';
  }
  return set;
}();

namespace detail {

// The bytes a value's fast scan stops at: either quote, a reference, the
// white space turned into blanks, and NUL.
inline constexpr std::array<bool, 256> kValueStop = [] {
  std::array<bool, 256> set{};
  for (const char c : std::string_view("\"'&\t\r\n\0", 7)) set[static_cast<uint8_t>(c)] = true;
  return set;
}();

inline char* PutUtf8(char* out, uint32_t code) {
  const auto byte = [](uint32_t v) { return static_cast<char>(static_cast<uint8_t>(v)); };
  if (code < 0x80) {
    *out++ = byte(code);
  } else if (code < 0x800) {
    *out++ = byte(0xC0 | (code >> 6));
    *out++ = byte(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = byte(0xE0 | (code >> 12));
    *out++ = byte(0x80 | ((code >> 6) & 0x3F));
    *out++ = byte(0x80 | (code & 0x3F));
  } else {
    // As the parser writes any number, past U+10FFFF too.
    *out++ = byte(0xF0 | (code >> 18));
    *out++ = byte(0x80 | ((code >> 12) & 0x3F));
    *out++ = byte(0x80 | ((code >> 6) & 0x3F));
    *out++ = byte(0x80 | (code & 0x3F));
  }
  return out;
}

// The reference at in (a "&"), written to out: its character when the parser
// knows it, else its bytes as they are, up to the first that does not fit
// it (the parser reads on from there). Answers where reading goes on.
// Nothing is read past the value's closing quote, which fits no reference.
inline char* PutReference(char* in, char*& out) {
  char* at = in + 1;
  const auto keep = [&] {
    while (in < at) *out++ = *in++;
    return at;
  };
  const auto put = [&](char c) {
    *out++ = c;
    return at + 1;  // past the ';'
  };
  const auto digit = [](char c) { return static_cast<unsigned>(c - '0') <= 9; };
  switch (*at) {
    case '#': {
      uint32_t code = 0;  // wraps as the parser's does
      if (at[1] == 'x') {
        at += 2;
        if (*at == ';') return keep();
        for (;; ++at) {
          const char c = *at;
          if (digit(c)) code = 16 * code + static_cast<uint32_t>(c - '0');
          else if (static_cast<unsigned>((c | ' ') - 'a') <= 5) code = 16 * code + static_cast<uint32_t>((c | ' ') - 'a' + 10);
          else if (c == ';') break;
          else return keep();
        }
      } else {
        ++at;
        if (*at == ';') return keep();
        for (;; ++at) {
          const char c = *at;
          if (digit(c)) code = 10 * code + static_cast<uint32_t>(c - '0');
          else if (c == ';') break;
          else return keep();
        }
      }
      out = PutUtf8(out, code);
      return at + 1;
    }
    case 'a':
      ++at;
      if (*at == 'm') {
        if (*++at == 'p' && *++at == ';') return put('&');
      } else if (*at == 'p') {
        if (*++at == 'o' && *++at == 's' && *++at == ';') return put('\'');
      }
      return keep();
    case 'g':
      if (*++at == 't' && *++at == ';') return put('>');
      return keep();
    case 'l':
      if (*++at == 't' && *++at == ';') return put('<');
      return keep();
    case 'q':
      if (*++at == 'u' && *++at == 'o' && *++at == 't' && *++at == ';') return put('"');
      return keep();
    default:
      return keep();
  }
}

}  // namespace detail

struct AttributeValue {
  char* end;      // one past the closing quote
  size_t length;  // of the value read, which starts where it stood, up to its first NUL
};

// Reads the value that starts at value, right after its opening quote, up to
// the closing quote, which must follow with no NUL before it (a plain entry's
// value): in place, never longer than it was, with a NUL after it.
inline AttributeValue ReadAttributeValue(char* value, char quote) {
  char* in = value;
  while (!detail::kValueStop[static_cast<uint8_t>(*in)]) ++in;
  char* out = in;
  for (;;) {
    const char c = *in;
    if (c == quote) {
      *out = '\0';
      // A reference may have put a NUL before, where the parser's text ends too.
      return {in + 1, out == in ? static_cast<size_t>(out - value) : std::string_view(value).size()};
    }
    if (c == '&') {
      in = detail::PutReference(in, out);
    } else if (c == '\r') {
      *out++ = ' ';
      if (*++in == '\n') ++in;  // CR LF is one blank
    } else if (c == '\t' || c == '\n') {
      *out++ = ' ';
      ++in;
    } else {
      *out++ = *in++;  // the other quote
    }
    while (!detail::kValueStop[static_cast<uint8_t>(*in)]) *out++ = *in++;
  }
}

// Reads text[0, size) in place as character data (no "<" and no NUL in it):
// references resolved, CR LF and a lone CR read as LF; answers the length of
// what it read, never longer. A reference or CR LF must not run past size,
// save for the text's last one when text[size] ends it (as a "<" does).
inline size_t ReadText(char* text, size_t size) {
  char* const end = text + size;
  const bool any_cr = std::memchr(text, '\r', size) != nullptr;
  char* in = text;
  char* out = text;
  for (;;) {
    // Up to the next byte to read apart, moved down as a whole: most texts
    // have no CR, and their runs are found by memchr.
    char* stop;
    if (any_cr) {
      stop = in;
      while (stop < end && *stop != '&' && *stop != '\r') ++stop;
    } else {
      stop = static_cast<char*>(std::memchr(in, '&', static_cast<size_t>(end - in)));
      if (!stop) stop = end;
    }
    if (out != in) std::memmove(out, in, static_cast<size_t>(stop - in));
    out += stop - in;
    in = stop;
    if (in == end) return static_cast<size_t>(out - text);
    if (*in == '&') {
      in = detail::PutReference(in, out);
    } else {
      *out++ = '\n';
      if (*++in == '\n') ++in;
    }
  }
}

}  // namespace hr::markup
