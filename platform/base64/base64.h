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

namespace hr {

// Lines of 76 characters, each followed by CR LF except a shorter last line.
// So the text ends with CR LF exactly when bytes is a non-zero multiple of 57
// long; empty input gives empty text.
std::string Base64Encode(std::string_view bytes);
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
};
void Base64DecodeAppend(std::string_view text, std::string& out, const Base64DecodeOptions& options);
void Base64DecodeAppend(std::u16string_view text, std::string& out, const Base64DecodeOptions& options);

// The same, decoded over text itself, which becomes the bytes and keeps its
// room: no group gives more bytes than it has characters, so the bytes never
// overtake the characters still to read. Nothing is allocated, so no fresh
// memory is touched.
void Base64DecodeInPlace(std::string& text, const Base64DecodeOptions& options = {});

}  // namespace hr
