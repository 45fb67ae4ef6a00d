// The one long text of a large answer, read in pieces on several threads
// (soap_answer_pieces.cpp); soap_answer.cpp has checked the frame around it.
//
// The pieces read what the parse of the whole answer reads, by this rule:
// before any piece is read, the whole span is checked to be one text (no "<"
// and no NUL in it, the only bytes that would make it markup or end it), each
// piece is read as the parser reads character data (markup/escaped_text.h),
// and a cut falls only after a byte that the whole parse copies as itself
// whatever follows: not '&' or CR, not a letter, digit, '#' or ';' of a
// reference that may be open (that is, one with only such bytes since its
// '&'). The text of a piece is then the whole parse's text of the same
// bytes, and the texts put together are the whole text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/soap/soap_call.h"

namespace hr::soap_pieces {

struct TextSpan {
  size_t begin, end;  // [begin, end) of the body, right after a '>' and up to a '<'
};

// Where the long text of body would lie: from the first '>' that at least
// min_bytes without a '<' follow, to the last '<' that as many precede. None
// when there is no such place, or when the text holds nothing but white space
// (no text at all to the parser). Whether it is one text is for ReadLongText
// to find.
std::optional<TextSpan> FindLongText(std::string_view body, size_t min_bytes);

// The last '<' of body that min_bytes without a '<' precede, looked for from
// the back down to lowest: lowest itself when it is a '<' that as many
// precede and none after it is one; below lowest (or npos) when none at or
// after it is. Nothing before lowest - min_bytes is looked at.
size_t LastTextEnd(std::string_view body, size_t lowest, size_t min_bytes);

// Reads body[span) as the character data of an element (references and line
// ends as the parser reads them) and moves the result to the body's front;
// returns its length. What follows the result in body is left undefined.
// None, with body untouched, when the span holds a '<' or a null: it is not
// one text (any other is well-formed character data).
std::optional<size_t> ReadLongText(std::string& body, TextSpan span, const TSoapAnswerOptions& options);

// Bytes of a text read on their own, and the length of what they read to.
struct TextPiece {
  size_t begin, end;
  size_t length = 0;
  bool done = false;
};

// Reads each piece as character data in place, on up to threads threads, and
// moves what they read to body + to, one after the other in their order;
// returns where they end. The pieces follow each other, to lies at or before
// the first, and each must end where no reference or CR LF goes on past it.
size_t ReadPieces(char* body, std::vector<TextPiece>& pieces, size_t to, unsigned threads);

// The answer's parse failed: "the answer is not well-formed XML (what at byte offset)".
[[noreturn]] void RaiseNotWellFormed(std::string_view what, size_t offset);

}  // namespace hr::soap_pieces
