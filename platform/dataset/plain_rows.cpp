// Plain rows read where they lie: each ROW tag checked to be a plain entry
// (platform/markup/plain_tags.h) as it is read, in one go over its bytes.
//
// A plain entry is read by the parser the way this reader reads it, so rows
// that are all plain give what the parse of the whole document gives. Where
// a row is not plain, the rows before it have been read, and the parse of
// the whole document must see their bytes as they came: so the reader
// changes them only in a way Undo can put back (a NUL over the closing '"'
// of a value that reads as it stands), and reads the other values in place
// only once every row is known to be plain (Finish). Where a row is refused
// (a bad value, a name the parser does not take), every row before it was
// plain, so that parse reaches the same row and refuses the packet too.
#include <array>
#include <cstring>
#include <string_view>

#include "platform/dataset/packet_reader.h"
#include "platform/failure/failure.h"
#include "platform/markup/escaped_text.h"
#include "platform/markup/plain_tags.h"

namespace hr::packet {
namespace {

using markup::kInName;
using markup::kNotPlain;

// Where a value's fast run ends: a byte that ends it, changes it or makes it
// no plain value.
constexpr std::array<bool, 256> kValueStop = [] {
  std::array<bool, 256> set{};
  for (const char c : std::string_view("\"'&\t\r\n\0<", 8)) set[static_cast<uint8_t>(c)] = true;
  return set;
}();

size_t At(const char* data, const char* p) { return static_cast<size_t>(p - data); }

}  // namespace

bool RowReader::ReadPlain(char* data, size_t begin, size_t end) {
  begin_ = written_end_ = begin;
  for (size_t at = begin;;) {
    while (at < end && IsXmlSpace(data[at])) ++at;
    if (at == end) return true;
    if (count_ == room_) return false;  // more rows than were counted: not plain rows
    const size_t next = ReadPlainRow(data, at, end, count_);
    if (next == kNotPlain) return false;
    ++count_;
    at = next;
  }
}

// The plain ROW element at data[at], read into row index: one past its end,
// or kNotPlain. The tests are those of markup::PlainEntryEnd; every run of
// bytes below stops at a "<", and one stands at data[end].
size_t RowReader::ReadPlainRow(char* data, size_t at, size_t end, size_t index) {
  char* p = data + at;
  if (p[0] != '<' || p[1] != 'R' || p[2] != 'O' || p[3] != 'W' || kInName[static_cast<uint8_t>(p[4])])
    return kNotPlain;
  p += 4;
  size_t next = 0;
  for (;;) {
    char* const blank = p;
    while (IsXmlSpace(*p)) ++p;
    if (p[0] == '/' && p[1] == '>') return At(data, p + 2);
    if (*p == '>') {
      char* const text = p + 1;
      char* const close = static_cast<char*>(std::memchr(text, '<', At(data, data + end) - At(data, text)));
      if (!close || data + end - close < 6 || close[1] != '/' || std::memcmp(close + 2, "ROW", 3) != 0)
        return kNotPlain;
      p = close + 5;
      while (IsXmlSpace(*p)) ++p;
      if (p == data + end || *p != '>') return kNotPlain;
      // The parser takes a NUL for the end of the document, open tags and all.
      if (std::memchr(text, '\0', At(data, close) - At(data, text)))
        RaiseMalformed("Start-end tags mismatch", At(data, close));
      return At(data, p + 1);
    }
    if (p == blank) return kNotPlain;
    char* const name = p;
    while (kInName[static_cast<uint8_t>(*p)]) ++p;
    if (p == name) return kNotPlain;
    const std::string_view attribute(name, At(data, p) - At(data, name));
    while (IsXmlSpace(*p)) ++p;
    if (*p != '=') return kNotPlain;
    ++p;
    while (IsXmlSpace(*p)) ++p;
    const char quote = *p;
    if (quote != '"' && quote != '\'') return kNotPlain;
    char* const value = p + 1;
    char* stop = value;
    while (!kValueStop[static_cast<uint8_t>(*stop)]) ++stop;
    if (!markup::IsParsedName(attribute)) RaiseMalformed("Error parsing element attribute", At(data, name));
    if (*stop == '"' && quote == '"') {
      // The value as it stands, the common case: ended where it lies.
      *stop = '\0';
      p = stop + 1;
      written_end_ = At(data, p);
      const size_t field = FieldOf(attribute, next, index);
      if (field == kNoField) continue;
      Store(field, index, std::string_view(value, At(data, stop) - At(data, value)), value);
      next = field + 1;
      continue;
    }
    char* close = stop;
    while (*close != quote && *close != '<' && *close != '\0') ++close;
    if (*close != quote) return kNotPlain;
    p = close + 1;
    const size_t field = FieldOf(attribute, next, index);
    if (field == kNoField) continue;
    // Read in place only once every row is plain (Finish); a value other
    // than text is checked and stored now from a copy read the same way.
    unread_.push_back(At(data, value));
    std::string_view text;
    if (fields_[field].kind != ValueKind::kText) {
      scratch_.assign(value, p);
      text = std::string_view(scratch_.data(), markup::ReadAttributeValue(scratch_.data(), quote).length);
    }
    Store(field, index, text, value);
    next = field + 1;
  }
}

void RowReader::Finish(char* data) const {
  // The values lie apart and out of the cache by now: each is fetched a few
  // values ahead, or reading them waits on memory.
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < unread_.size(); ++i) {
    if (i + kAhead < unread_.size()) __builtin_prefetch(data + unread_[i + kAhead] - 1, 1);
    markup::ReadAttributeValue(data + unread_[i], data[unread_[i] - 1]);
  }
}

void RowReader::Undo(char* data) const {
  // Every NUL there is one written over a '"': a plain row has none of its
  // own before its text, and a text with one is refused.
  for (size_t at = begin_; at < written_end_; ++at)
    if (data[at] == '\0') data[at] = '"';
}

}  // namespace hr::packet
