// An answer read both ways, for the tests and the fuzz target of the
// streamed long text: whole, as it always is, and after a stream was shown
// it piece by piece as a transport shows it. They must agree, and where the
// answer says the sink took its text, the sink's text must be the output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hr::testing {

struct StreamedReading {
  std::string whole;     // the outputs of the whole reading, or its error
  std::string streamed;  // the same of the reading after the stream, the
                         // sink's text standing for the output it took
  bool took = false;     // the single output is the text the sink took
  bool sink_text_is_output = false;
  bool gave_back = false;  // the stream gave pages of the text back
};

// How the sink takes the text: given its characters; reading the body's
// bytes and their carriage returns itself (TSoapTextSink::ReadsInPlace); or
// given the characters made in the body (TakesTextInBody), into which it
// writes as a packet's readers do, and which it declines at a '~'.
enum class SinkKind { kCharacters, kInPlace, kInBody };

// piece: the bytes the body grows by each time; split_bytes: the least a long
// text holds (TSoapAnswerOptions), for the stream as for both readings. With
// give_back_pages the body may change: the sink can remake all it was given,
// so the stream gives back what pages it can, and a sink of kInBody takes its
// text in the body.
StreamedReading ReadStreamed(std::string_view body, size_t piece, size_t split_bytes, bool give_back_pages = false,
                             SinkKind kind = SinkKind::kCharacters);

}  // namespace hr::testing
