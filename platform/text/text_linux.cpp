#include "platform/text/text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <cwctype>
#include <wctype.h>
#include <memory>
#include <mutex>
#include <vector>
#include <stdexcept>

#include "platform/memory/memory.h"

namespace hr {
namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

std::mutex g_codepage_mutex;
std::string g_codepage;

std::string LocaleCodePage() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";
  std::string name = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  return name.empty() ? "ANSI_X3.4-1968" : name;
}

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("unknown code page conversion from ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of in into out from its unit at; on an input unit that cannot
  // be converted, writes replacement and skips skip_unit bytes of input (or the
  // rest when fewer). out's present size is the first room to write into and
  // grows when that runs out; it ends at the last unit written.
  template <typename Out>
  void Run(const char* in, size_t in_len, size_t skip_unit, std::string_view replacement, Out& out, size_t at) {
    constexpr size_t kUnit = sizeof(typename Out::value_type);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh start, whatever ran before
    if (out.size() < at + 8) out.resize(at + 8);
    const auto bytes = [&out] { return reinterpret_cast<char*>(out.data()); };
    char* src = const_cast<char*>(in);
    size_t src_left = in_len;
    size_t used = at * kUnit;
    while (src_left > 0) {
      char* dst = bytes() + used;
      size_t dst_left = out.size() * kUnit - used;
      size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
      used = out.size() * kUnit - dst_left;
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
      } else {  // EILSEQ or EINVAL: an unconvertible or incomplete unit
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (out.size() * kUnit - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
        std::memcpy(bytes() + used, replacement.data(), replacement.size());
        used += replacement.size();
        size_t skip = skip_unit < src_left ? skip_unit : src_left;
        // A whole surrogate pair goes when the unit is UTF-16; a lone high
        // surrogate goes alone, so the character after it is kept.
        if (skip_unit == 2 && src_left >= 4) {
          char16_t first, second;
          std::memcpy(&first, src, 2);
          std::memcpy(&second, src + 2, 2);
          if (first >= 0xD800 && first < 0xDC00 && second >= 0xDC00 && second < 0xE000) skip = 4;
        }
        src += skip;
        src_left -= skip;
      }
    }
    out.resize(used / kUnit);
  }

  std::string Run(const char* in, size_t in_len, size_t skip_unit, std::string_view replacement) {
    std::string out(in_len * 2 + 16, '\0');
    Run(in, in_len, skip_unit, replacement, out, 0);
    return out;
  }

 private:
  iconv_t cd_;
};

// Opening a conversion is far dearer than most conversions: each thread keeps
// the ones it has used.
Converter& CachedConverter(const char* to, const char* from) {
  struct Entry {
    std::string to, from;
    std::unique_ptr<Converter> converter;
  };
  thread_local std::vector<Entry> cache;
  for (Entry& e : cache)
    if (e.to == to && e.from == from) return *e.converter;
  cache.push_back({to, from, std::make_unique<Converter>(to, from)});
  return *cache.back().converter;
}

bool IsAscii(StringView s) {
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

// The replacement character in the target encoding.
std::string Utf16Replacement() {
  char16_t c = 0xFFFD;
  return std::string(reinterpret_cast<const char*>(&c), 2);
}

}  // namespace

const std::string& AnsiCodePage() {
  std::lock_guard lock(g_codepage_mutex);
  if (g_codepage.empty()) {
    const char* setting = std::getenv("HR_ANSI_CODEPAGE");
    g_codepage = (setting && *setting) ? setting : LocaleCodePage();
  }
  return g_codepage;
}

void ResetAnsiCodePage() {
  std::lock_guard lock(g_codepage_mutex);
  g_codepage.clear();
}

std::string ToUtf8(StringView text) {
  if (IsAscii(text)) return std::string(text.begin(), text.end());
  Converter& c = CachedConverter("UTF-8", kUtf16);
  return c.Run(reinterpret_cast<const char*>(text.data()), text.size() * 2, 2, "?");
}

String FromUtf8(std::string_view text) { return Decode(text, "UTF-8"); }

AnsiString ToAnsi(StringView text) {
  // Every code page in use here is an ASCII superset.
  if (IsAscii(text)) return AnsiString(text.begin(), text.end());
  const std::string& cp = AnsiCodePage();
  Converter& c = CachedConverter(cp.c_str(), kUtf16);
  return c.Run(reinterpret_cast<const char*>(text.data()), text.size() * 2, 2, "?");
}

String FromAnsi(std::string_view text) { return Decode(text, AnsiCodePage().c_str()); }

String Decode(std::string_view bytes, const char* encoding) {
  const bool wide = std::string_view(encoding).find("16") != std::string_view::npos;
  String out;
  size_t ascii = 0;  // how much of bytes is ASCII, widened into out already
  if (!wide) {
    // ASCII reads the same in every code page here. Widening and testing in
    // one pass keeps answers of many megabytes at memory speed.
    out.reserve(bytes.size());
    AdviseLargeBuffer(out.data(), out.capacity() * sizeof(char16_t));
    out.resize(bytes.size());
    unsigned char seen = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      out[i] = c;
      seen |= c;
    }
    if (seen < 0x80) return out;
    // No character of these code pages begins with an ASCII byte, so the text
    // up to the first other byte stays as widened and the converter takes the
    // rest, writing into the same buffer: no byte gives more than one UTF-16
    // unit, so it needs no more room.
    while (static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  } else {
    out.resize(bytes.size() / 2 + 8);
  }
  Converter& c = CachedConverter(kUtf16, encoding);
  c.Run(bytes.data() + ascii, bytes.size() - ascii, wide ? 2 : 1, Utf16Replacement(), out, ascii);
  if (out.size() < out.capacity() / 2) out.shrink_to_fit();  // CJK text: a third of the bytes
  return out;
}

namespace {
// Case mapping beyond ASCII, independent of the process's global locale.
locale_t CaseLocale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l != static_cast<locale_t>(nullptr) ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return loc;
}
}  // namespace

String UpperCase(StringView text) {
  String out(text);
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    else if (c >= 0x80) c = static_cast<char16_t>(towupper_l(c, CaseLocale()));
  }
  return out;
}

String LowerCase(StringView text) {
  String out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    else if (c >= 0x80) c = static_cast<char16_t>(towlower_l(c, CaseLocale()));
  }
  return out;
}

}  // namespace hr
