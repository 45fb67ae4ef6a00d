// One SOAP call as the runtime's generic caller sees it: an operation name and
// its named inputs going out, the answer's named outputs coming back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/text/text.h"

namespace hr {

using TByteDynArray = std::vector<uint8_t>;

// Text goes out as xsd:string, the integer as xsd:int (decimal), the Boolean as
// xsd:boolean (true/false) and bytes as xsd:base64Binary.
using TSoapValue = std::variant<String, int32_t, bool, TByteDynArray>;

struct TSoapParam {
  std::string name;  // the element name on the wire
  TSoapValue value;
};
using TSoapParams = std::vector<TSoapParam>;

class TSoapTextSink;      // soap_answer_stream.h
class TSoapAnswerStream;  // soap_answer_stream.h

struct TSoapCall {
  std::string operation;
  TSoapParams params;  // in declaration order
  // Given the answer's long text while it arrives; whether what it made of
  // it is the single output's is TSoapAnswer::SinkTookText. None: not handed on.
  TSoapTextSink* long_text = nullptr;
};

// How a large answer is read. The one long text such an answer carries (a
// query's packet, tens of megabytes) is unescaped in pieces on several
// threads; the result is the same as reading the answer in one piece. The
// defaults suit the answers of queries; tests make them tiny.
struct TSoapAnswerOptions {
  size_t split_bytes = 2 << 20;    // texts of at least this size are split
  size_t piece_bytes = 128 << 10;  // into pieces of about this size
  unsigned threads = 0;            // read on up to this many threads; 0: one per processor, up to 8
};

// The outputs of one answer: the child elements of the response element, by
// local name (prefixes and namespaces are not looked at). The single output of
// an operation is the first of them, whatever it is called. An output that is
// absent reads as empty text, 0, false or no bytes; one that is present but
// malformed throws ESOAPError.
class TSoapAnswer {
 public:
  TSoapAnswer();  // no outputs
  // Parses body in place (it is kept, not copied). Throws ESOAPFault for a
  // fault, ESOAPError for anything that is not a SOAP answer. http_status only
  // goes into the fault.
  explicit TSoapAnswer(std::string body, int http_status = 200);
  TSoapAnswer(std::string body, int http_status, const TSoapAnswerOptions& options);
  // The same for a body whose long text a stream handed on as it arrived,
  // read after the stream has ended (none: as above).
  TSoapAnswer(std::string body, int http_status, const TSoapAnswerOptions& options,
              const TSoapAnswerStream* stream);
  TSoapAnswer(TSoapAnswer&&) noexcept;
  TSoapAnswer& operator=(TSoapAnswer&&) noexcept;
  ~TSoapAnswer();

  size_t Count() const;
  bool Has(std::string_view name) const;

  // The single output.
  std::string_view Utf8() const;
  String Text() const;
  int32_t Int() const;
  bool Bool() const;
  TByteDynArray Bytes() const;
  // The single output's text, given up: where it lies in the received body
  // (one piece, as nearly always) the body itself becomes the result, so an
  // answer of many megabytes leaves without a copy. The answer has no outputs
  // afterwards. Absent output: empty text.
  std::string TakeUtf8() &&;
  // Whether the single output's text is, whole, the text the stream's sink
  // took: what the sink made of it is then what it would make of the text.
  // Where the stream gave the text's pages back, the single output reads as
  // the text's first few kB only (TSoapAnswerStream::Head): the sink's work
  // stands for the rest.
  bool SinkTookText() const;

  // The output of that name.
  std::string_view Utf8(std::string_view name) const;
  String Text(std::string_view name) const;
  int32_t Int(std::string_view name) const;
  bool Bool(std::string_view name) const;
  TByteDynArray Bytes(std::string_view name) const;

 private:
  struct Impl;
  struct Output;
  const Output* Find(std::string_view name) const;
  const Output* First() const;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hr
