/*
 * Compares ids and converts them to and from their 38-character text. Both directions treat the
 * first three fields as numbers, highest digit first, and Data4 as plain bytes, so the result does
 * not depend on the host's byte order. One template parses both text widths, and StringToGUID
 * turns its empty result into an exception.
 */
#include "platform/com/guid.h"

#include <cstring>

#include "platform/com/com_error.h"

namespace hr {

bool operator==(const GUID& a, const GUID& b) noexcept {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

String GUIDToString(REFGUID id) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  String out;
  out.reserve(38);
  // Walks from the highest hex digit down and keeps leading zeros: put(0x1E, 4) shifts by 12, 8, 4
  // and 0 and writes "001E".
  auto put = [&out](uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
  };
  out += u'{';
  put(id.Data1, 8);
  out += u'-';
  put(id.Data2, 4);
  out += u'-';
  put(id.Data3, 4);
  out += u'-';
  put(id.Data4[0], 2);
  put(id.Data4[1], 2);
  out += u'-';
  for (int i = 2; i < 8; ++i) put(id.Data4[i], 2);
  out += u'}';
  return out;
}

namespace {

// A negative char widens to a huge char32_t, matches no range and gives -1.
int HexValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

template <class Char>
std::optional<GUID> Parse(std::basic_string_view<Char> text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: 38 characters, dashes at fixed places.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  uint8_t bytes[16];
  size_t pos = 1;
  for (int i = 0; i < 16; ++i) {
    // Four bytes from position 1 end at 9, the first dash; two-byte groups then end at 14, 19 and
    // 24. The last six bytes end at 37, the closing brace, so pos + 1 stays inside the text.
    if (pos == 9 || pos == 14 || pos == 19 || pos == 24) {
      if (text[pos] != '-') return std::nullopt;
      ++pos;
    }
    int hi = HexValue(static_cast<char32_t>(text[pos]));
    int lo = HexValue(static_cast<char32_t>(text[pos + 1]));
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    pos += 2;
  }
  GUID id{};
  // Widened before shifting, so a first byte of 0x80 or more does not run into an int's sign bit.
  id.Data1 = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
  id.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  id.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  std::memcpy(id.Data4, bytes + 8, 8);
  return id;
}

}  // namespace

std::optional<GUID> TryStringToGUID(StringView text) { return Parse(text); }
std::optional<GUID> TryStringToGUID(std::string_view text) { return Parse(text); }

GUID StringToGUID(StringView text) {
  if (auto id = TryStringToGUID(text)) return *id;
  throw EOleSysError(CO_E_CLASSSTRING);
}

}  // namespace hr
