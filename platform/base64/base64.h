// The base64 text codec that requests and answers are framed with.
//
// Standard alphabet (A-Z, a-z, 0-9, "+", "/") with "=" padding. The encoder
// breaks its output into lines of 76 characters joined by CR LF; the decoder
// reads any text and never reports malformed input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hr {

// Lines of 76 characters, each followed by CR LF except a shorter last line.
// So the text ends with CR LF exactly when bytes is a non-zero multiple of 57
// long; empty input gives empty text.
std::string Base64Encode(std::string_view bytes);
// The same lines, each followed by line_break in place of CR LF (the break
// as a text holds it, its CR written as a reference, say).
std::string Base64Encode(std::string_view bytes, std::string_view line_break);
// The same text as one line, without breaks (for output that is read as one value).
std::string Base64EncodeLine(std::string_view bytes);

// Characters outside the alphabet and "=" are skipped wherever they stand (line
// breaks, blanks). The rest is read in groups of four: a group ending in "=="
// gives one byte, one ending in a single "=" two, any other three; a "=" that
// does not end a group counts as a zero digit. A last group of two or three
// characters gives the one or two bytes they carry; a lone last character
// carries no whole byte and gives nothing. A large text is decoded in pieces
// on several threads, to the same bytes.
std::string Base64Decode(std::string_view text);

// The same, appended to out (whose reserved capacity is used when it fits).
void Base64DecodeAppend(std::string_view text, std::string& out);
// The same for UTF-16 text, read where it lies: a character beyond ASCII is
// outside the alphabet and skipped like any other.
void Base64DecodeAppend(std::u16string_view text, std::string& out);

// How a large text is shared among threads; the defaults suit answers of many
// megabytes, and tests choose tiny pieces to put cuts everywhere.
struct Base64DecodeOptions {
  unsigned threads = 0;                     // at most; 0 for the cores, up to 8
  size_t min_piece_chars = size_t{1} << 20;  // no thread gets a smaller piece
  // Whole lines (Base64LineDecoder) 32 digits at a time where the processor
  // can; tests turn it off to check the other way.
  bool wide_steps = true;
};
void Base64DecodeAppend(std::string_view text, std::string& out, const Base64DecodeOptions& options);
void Base64DecodeAppend(std::u16string_view text, std::string& out, const Base64DecodeOptions& options);

// The same, decoded over text itself, which becomes the bytes and keeps its
// room: no group gives more bytes than it has characters, so the bytes never
// overtake the characters still to read. Nothing is allocated, so no fresh
// memory is touched.
void Base64DecodeInPlace(std::string& text, const Base64DecodeOptions& options = {});

// A text that arrives in pieces, written as Base64Encode writes it: lines of
// 76 digits, each followed by the same line break, then a shorter last line. Its whole
// lines are decoded as they arrive, many at a time on several threads, and
// the bytes appended to out; what it appends in all is what
// Base64DecodeAppend appends of the whole text. Any other text (a "=" or a
// character outside the alphabet within a line, another break, a line of
// another length) is declined: the caller then decodes the whole text itself.
class Base64LineDecoder {
 public:
  // line_breaks: the ways the text may write its breaks (the first line's
  // says which), each at most 16 characters. batch_chars: how many
  // characters of whole lines wait before they are decoded together.
  explicit Base64LineDecoder(std::vector<std::string> line_breaks, const Base64DecodeOptions& options = {},
                             size_t batch_chars = size_t{1} << 20);

  // The text's next characters, which follow the ones before in memory: the
  // text lies in one buffer, which keeps those not yet decoded (CharsDone)
  // until Finish. false: the text is declined, from here on.
  bool Append(std::string_view text, std::string& out);
  // The text is whole: the rest of its lines, then its last line, which may
  // end in "=" padding. false: the text is declined.
  bool Finish(std::string& out);
  // The characters from the text's first whose bytes were appended: whole
  // lines, each as Base64Encode(bytes, LineBreak()) writes it again.
  size_t CharsDone() const { return lines_ * (kLineChars + break_size_); }
  // The break the text writes (empty while its first line has not arrived).
  std::string_view LineBreak() const { return {break_, break_size_}; }

  static constexpr size_t kLineChars = 76;
  static constexpr size_t kLineBytes = 57;

 private:
  bool DecodeLines(size_t lines, std::string& out);
  // Whether the first line's break is known, choosing it once it has arrived.
  bool KnowsBreak();

  std::vector<std::string> candidates_;
  char break_[16];
  size_t break_size_ = 0;
  Base64DecodeOptions options_;
  size_t batch_chars_;
  const char* text_ = nullptr;  // the first character
  size_t arrived_ = 0;
  size_t lines_ = 0;  // decoded
  bool declined_ = false;
};

}  // namespace hr
