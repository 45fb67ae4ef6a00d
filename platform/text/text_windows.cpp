#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/text/text.h"

namespace hr {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool IsAscii(StringView s) {
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// Every unpaired surrogate replaced with with; pairs kept, or each replaced by
// one with when keep_pairs is false.
String PairedOnly(StringView text, char16_t with, bool keep_pairs = true) {
  String out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
      if (keep_pairs) out.append(text.substr(i, 2));
      else out += with;
      ++i;
    } else {
      out += IsHigh(text[i]) || IsLow(text[i]) ? with : text[i];
    }
  }
  return out;
}

const wchar_t* Wide(StringView s) { return reinterpret_cast<const wchar_t*>(s.data()); }

int Len(size_t n) {
  if (n > 0x7FFFFFFF) throw std::length_error("text too long to convert");
  return static_cast<int>(n);
}

// UTF-16 to the code page; a character it cannot hold becomes "?" (never a
// look-alike: best-fit mapping would turn a name into a different one).
std::string Narrow(UINT cp, StringView text) {
  if (text.empty()) return {};
  DWORD flags = cp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = cp == CP_UTF8 ? nullptr : "?";
  int n = WideCharToMultiByte(cp, flags, Wide(text), Len(text.size()), nullptr, 0, fallback, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, flags, Wide(text), Len(text.size()), out.data(), n, fallback, nullptr);
  return out;
}

String WidenStrict(UINT cp, std::string_view bytes, bool* ok) {
  String out;
  int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), Len(bytes.size()), nullptr, 0);
  *ok = n > 0;
  if (!*ok) return out;
  out.resize(static_cast<size_t>(n));
  MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), Len(bytes.size()),
                      reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

// Bytes in one character of the code page that starts with lead (at most).
size_t UnitLength(UINT cp, unsigned char lead) {
  if (lead < 0x80) return 1;
  if (cp == CP_UTF8) return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return IsDBCSLeadByteEx(cp, lead) ? 2 : 1;
}

// The code page's bytes to UTF-16; a byte sequence that is no character of it
// becomes U+FFFD, one per byte that cannot start a character (as on Linux).
String Widen(UINT cp, std::string_view bytes) {
  if (bytes.empty()) return {};
  bool ok = false;
  String whole = WidenStrict(cp, bytes, &ok);
  if (ok) return whole;
  // Rare: walk character by character to find what is invalid.
  String out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t unit = std::min(UnitLength(cp, static_cast<unsigned char>(bytes[i])), bytes.size() - i);
    String piece = WidenStrict(cp, bytes.substr(i, unit), &ok);
    if (ok) {
      out += piece;
      i += unit;
    } else {
      out += kReplacement;
      i += 1;
    }
  }
  return out;
}

String FromUtf16(std::string_view bytes, bool big_endian) {
  String out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    auto b0 = static_cast<unsigned char>(bytes[2 * i]), b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
    out[i] = static_cast<char16_t>(big_endian ? (b0 << 8 | b1) : (b1 << 8 | b0));
  }
  if (bytes.size() % 2) out += kReplacement;
  return PairedOnly(out, kReplacement);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// The Windows code page of an encoding name as the other platform's converter
// knows it ("UTF-8", "CP936", "WINDOWS-1252", "GBK", ...).
UINT CodePageOf(std::string_view name) {
  std::string n = Upper(name);
  struct Alias {
    const char* name;
    UINT cp;
  };
  static constexpr Alias kAliases[] = {
      {"UTF-8", CP_UTF8}, {"UTF8", CP_UTF8},       {"GBK", 936},         {"GB2312", 936},
      {"GB18030", 54936}, {"BIG5", 950},           {"SHIFT_JIS", 932},   {"SJIS", 932},
      {"EUC-KR", 949},    {"EUC-JP", 20932},       {"KOI8-R", 20866},    {"LATIN1", 28591},
      {"ASCII", 20127},   {"US-ASCII", 20127},     {"ANSI_X3.4-1968", 20127},
  };
  for (const Alias& a : kAliases)
    if (n == a.name) return a.cp;
  // ISO-8859-n is code page 28590 + n.
  if (n.size() > 9 && n.compare(0, 9, "ISO-8859-") == 0) {
    int part = std::atoi(n.c_str() + 9);
    return part >= 1 && part <= 15 && IsValidCodePage(28590 + part) ? static_cast<UINT>(28590 + part) : 0;
  }
  for (std::string_view prefix : {"CP", "WINDOWS-", "IBM"}) {
    if (n.size() > prefix.size() && n.compare(0, prefix.size(), prefix) == 0) {
      UINT cp = 0;
      for (size_t i = prefix.size(); i < n.size(); ++i) {
        if (n[i] < '0' || n[i] > '9') return 0;
        cp = cp * 10 + static_cast<UINT>(n[i] - '0');
      }
      return IsValidCodePage(cp) ? cp : 0;
    }
  }
  return 0;
}

String MapCase(StringView text, DWORD how, char16_t a, char16_t z, int shift) {
  String out(text);
  bool beyond_ascii = false;
  for (char16_t& c : out) {
    if (c >= a && c <= z) c = static_cast<char16_t>(c + shift);
    else if (c >= 0x80) beyond_ascii = true;
  }
  if (!beyond_ascii) return out;
  // Simple (one-to-one) case mapping of the invariant locale: the user's
  // locale must not change what a name compares equal to.
  LCMapStringW(LOCALE_INVARIANT, how, Wide(out), Len(out.size()),
               reinterpret_cast<wchar_t*>(out.data()), Len(out.size()));
  return out;
}

}  // namespace

const std::string& AnsiCodePage() {
  // The system's ANSI code page is fixed for the life of the process.
  static const std::string name = "CP" + std::to_string(GetACP());
  return name;
}

void ResetAnsiCodePage() {}

std::string ToUtf8(StringView text) {
  if (IsAscii(text)) return std::string(text.begin(), text.end());
  return Narrow(CP_UTF8, PairedOnly(text, u'?'));
}

String FromUtf8(std::string_view text) {
  if (IsAscii(text)) return String(text.begin(), text.end());
  return Widen(CP_UTF8, text);
}

AnsiString ToAnsi(StringView text) {
  // Every ANSI code page is an ASCII superset.
  if (IsAscii(text)) return AnsiString(text.begin(), text.end());
  if (GetACP() == CP_UTF8) return Narrow(CP_UTF8, PairedOnly(text, u'?'));
  // No ANSI code page holds a character beyond the basic plane: one "?" each.
  return Narrow(CP_ACP, PairedOnly(text, u'?', false));
}

String FromAnsi(std::string_view text) {
  if (IsAscii(text)) return String(text.begin(), text.end());
  return Widen(GetACP(), text);
}

String Decode(std::string_view bytes, const char* encoding) {
  std::string name = Upper(encoding);
  if (name == "UTF-16LE" || name == "UTF-16") return FromUtf16(bytes, false);
  if (name == "UTF-16BE") return FromUtf16(bytes, true);
  UINT cp = CodePageOf(name);
  if (cp == 0) throw std::runtime_error(std::string("unknown code page conversion from ") + encoding + " to UTF-16");
  if (IsAscii(bytes)) return String(bytes.begin(), bytes.end());
  return Widen(cp, bytes);
}

String UpperCase(StringView text) { return MapCase(text, LCMAP_UPPERCASE, u'a', u'z', -32); }

String LowerCase(StringView text) { return MapCase(text, LCMAP_LOWERCASE, u'A', u'Z', 32); }

}  // namespace hr
