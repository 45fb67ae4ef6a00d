// The one long text of a large answer handed on while the answer is still
// being received, so that what is made of it (a packet decoded from base64 or
// deciphered) is ready about when the last byte is.
//
// The stream is the transport's body reader. It looks for the long text as
// the answer's reading will (soap_answer_pieces.h: after the first '>' that
// at least min_bytes without a '<' follow, up to the next '<') and hands its
// characters to a sink on a thread of its own, in order, the carriage returns
// the service writes as "&#13;" read as such. It hands on only a text that
// reads as itself: one holding any other reference, a null or a bare
// carriage return (which the parser would change) is declined, and so is one
// the sink declines. Whether the text handed on is an output of the answer is
// known only once the answer is whole: TSoapAnswer checks the frame as it
// does anyway and asks Took with the text it found. Where they differ, what
// the sink made is not the answer's, and the text is to be decoded as if
// there had been no stream.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/http/http.h"

namespace hr {

// Takes a long text piece by piece, on the stream's thread.
class TSoapTextSink {
 public:
  virtual ~TSoapTextSink() = default;
  // A text begins that holds at most most_bytes.
  virtual void Begin(size_t most_bytes) = 0;
  // Its next characters. false: the sink declines the text.
  virtual bool Write(std::string_view text) = 0;
  // The text is whole. false: the sink declines it.
  virtual bool End() = 0;
};

class TSoapAnswerStream final : public HttpBodyReader {
 public:
  // min_bytes: the least a long text holds, as TSoapAnswerOptions::split_bytes
  // of the answer's reading. The sink must outlive the stream.
  TSoapAnswerStream(TSoapTextSink& sink, size_t min_bytes);
  ~TSoapAnswerStream() override;
  TSoapAnswerStream(const TSoapAnswerStream&) = delete;
  TSoapAnswerStream& operator=(const TSoapAnswerStream&) = delete;

  // An answer with a 2xx status starts the thread once it announces enough
  // bytes; any other is not looked at.
  void Received(int status, std::string_view body, int64_t announced) override;
  // Waits for the thread to take what has arrived.
  void Ended() noexcept override;

  // Whether the sink took body[begin, end) of the answer whole, as one text,
  // and ended it without declining. Asked after Ended.
  bool Took(size_t begin, size_t end) const;

 private:
  struct Reader;
  std::unique_ptr<Reader> reader_;
};

}  // namespace hr
