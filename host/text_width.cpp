#include "host/text_width.h"

#include <utf8proc.h>

namespace hr::host {
namespace {

// Each character of utf8 with its width; stops where fn answers false.
template <class Fn>
void EachCharacter(std::string_view utf8, Fn fn) {
  const auto* s = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
  size_t i = 0;
  while (i < utf8.size()) {
    if (s[i] < 0x80) {
      if (!fn(i, 1, 1)) return;
      ++i;
      continue;
    }
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t len = utf8proc_iterate(s + i, static_cast<utf8proc_ssize_t>(utf8.size() - i), &cp);
    if (len <= 0) {  // not for well-formed text; counted as one column a byte
      if (!fn(i, 1, 1)) return;
      ++i;
      continue;
    }
    if (!fn(i, static_cast<size_t>(len), static_cast<size_t>(utf8proc_charwidth(cp)))) return;
    i += static_cast<size_t>(len);
  }
}

}  // namespace

size_t DisplayWidth(std::string_view utf8) {
  size_t width = 0;
  EachCharacter(utf8, [&](size_t, size_t, size_t w) { return width += w, true; });
  return width;
}

size_t PrefixForWidth(std::string_view utf8, size_t columns) {
  size_t width = 0, end = 0;
  EachCharacter(utf8, [&](size_t at, size_t len, size_t w) {
    if (width + w > columns) return false;
    width += w;
    end = at + len;
    return true;
  });
  return end;
}

}  // namespace hr::host
