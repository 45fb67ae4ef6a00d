// Large XML documents are read in pieces, each parsed on its own. Where a
// piece may end is decided by this scan, which knows the markup of plain
// entries: tags whose attributes are quoted values without "<", and for an
// element with content, text without "<" up to its own close tag. The scan is
// stricter than the parser, never looser: where it takes a tag, the parser's
// tag ends where the scan's does, so a piece made of whole entries and white
// space is read as the whole document reads the same bytes. Anything else
// (comments, CDATA, processing instructions, child elements, text between
// entries) is not plain, and the caller reads the document whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace hr::markup {

inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes of a name: anything that cannot end one or start other markup.
inline constexpr std::array<bool, 256> kInName = [] {
  std::array<bool, 256> set{};
  for (int c = 0; c < 256; ++c) set[static_cast<size_t>(c)] = true;
  for (char c : std::string_view(" \t\r\n=/<>\"'&!?\0", 14)) set[static_cast<uint8_t>(c)] = false;
  return set;
}();

constexpr size_t kNotPlain = static_cast<size_t>(-1);

// The plain entry that starts at data[at] (a "<"), within [at, end): one past
// its end, or kNotPlain when it is not a plain entry or does not end before
// end. When name is not empty, the element must have that name.
inline size_t PlainEntryEnd(const char* data, size_t at, size_t end, std::string_view name = {}) {
  const auto skip_space = [&] {
    const size_t from = at;
    while (at < end && IsXmlSpace(data[at])) ++at;
    return at > from;
  };
  if (at >= end || data[at] != '<') return kNotPlain;
  const size_t name_begin = ++at;
  while (at < end && kInName[static_cast<uint8_t>(data[at])]) ++at;
  const std::string_view tag(data + name_begin, at - name_begin);
  if (tag.empty() || (!name.empty() && tag != name)) return kNotPlain;
  for (;;) {
    const bool spaced = skip_space();
    if (at + 1 < end && data[at] == '/' && data[at + 1] == '>') return at + 2;
    if (at < end && data[at] == '>') break;
    if (!spaced) return kNotPlain;
    const size_t attribute = at;
    while (at < end && kInName[static_cast<uint8_t>(data[at])]) ++at;
    if (at == attribute) return kNotPlain;
    skip_space();
    if (at == end || data[at] != '=') return kNotPlain;
    ++at;
    skip_space();
    if (at == end || (data[at] != '"' && data[at] != '\'')) return kNotPlain;
    const char quote = data[at++];
    while (at < end && data[at] != quote && data[at] != '<' && data[at] != '\0') ++at;
    if (at == end || data[at] != quote) return kNotPlain;
    ++at;
  }
  // The content: text up to the element's own close tag.
  ++at;
  const void* lt = std::memchr(data + at, '<', end - at);
  if (!lt) return kNotPlain;
  at = static_cast<size_t>(static_cast<const char*>(lt) - data);
  if (end - at < tag.size() + 3 || data[at + 1] != '/' || std::memcmp(data + at + 2, tag.data(), tag.size()) != 0)
    return kNotPlain;
  at += 2 + tag.size();
  skip_space();
  if (at == end || data[at] != '>') return kNotPlain;
  return at + 1;
}

// Where pieces of about piece_bytes may end in [begin, end): calls cut(offset)
// at the first entry that starts piece_bytes or more after the piece began
// (never at begin); cut answers whether to scan on. True when [begin, end) is
// plain entries and white space up to where the scan stopped; cut may have
// been called for a part of it otherwise. Entries must have the name given,
// if any.
template <class Cut>
bool ScanPlainEntries(const char* data, size_t begin, size_t end, size_t piece_bytes, const Cut& cut,
                      std::string_view name = {}) {
  size_t piece = begin;
  for (size_t at = begin;;) {
    while (at < end && IsXmlSpace(data[at])) ++at;
    if (at == end) return true;
    if (at - piece >= piece_bytes && at != begin) {
      if (!cut(at)) return true;
      piece = at;
    }
    at = PlainEntryEnd(data, at, end, name);
    if (at == kNotPlain) return false;
  }
}

}  // namespace hr::markup
