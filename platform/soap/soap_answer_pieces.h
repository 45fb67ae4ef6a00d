// The one long text of a large answer, read in pieces on several threads
// (soap_answer_pieces.cpp); soap_answer.cpp has checked the frame around it.
//
// The pieces read what the parse of the whole answer reads, by this rule:
// before any piece is parsed, the whole span is checked to be one text (no
// "<" and no NUL in it, the only bytes that would make it markup or end it),
// and a cut falls only after a byte that the whole parse copies as itself
// whatever stands around it: not '&', CR or NUL, not the LF of a CR LF, not
// a letter, digit, '#' or ';' of a reference that may be open (that is, one
// with only such bytes since its '&'), and never before a byte-order mark.
// The text of a piece is then the whole parse's text of the same bytes, and
// the texts put together are the whole text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/soap/soap_call.h"

namespace hr::soap_pieces {

struct TextSpan {
  size_t begin, end;  // [begin, end) of the body, right after a '>' and up to a '<'
};

// Where the long text of body would lie: from the first '>' that at least
// min_bytes without a '<' follow, to the last '<' that as many precede. None
// when there is no such place, or when the text holds nothing but white space
// (no text at all to the parser) or starts as a byte-order mark (which a
// piece would lose). Whether it is one text is for ReadLongText to find.
std::optional<TextSpan> FindLongText(std::string_view body, size_t min_bytes);

// Reads body[span) as the character data of an element (references and line
// ends as the parser reads them) and moves the result to the body's front;
// returns its length. What follows the result in body is left undefined.
// None, with body untouched, when the span holds a '<' or a null: it is not
// one text. Throws ESOAPError when the text is not well-formed.
std::optional<size_t> ReadLongText(std::string& body, TextSpan span, const TSoapAnswerOptions& options);

// The answer's parse failed: "the answer is not well-formed XML (what at byte offset)".
[[noreturn]] void RaiseNotWellFormed(std::string_view what, size_t offset);

}  // namespace hr::soap_pieces
