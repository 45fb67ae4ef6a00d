// The one long text of a large answer handed on while the answer is still
// being received, so that what is made of it (a packet decoded from base64 or
// deciphered) is ready about when the last byte is.
//
// The stream is the transport's body reader. It looks for the long text as
// the answer's reading will (soap_answer_pieces.h: after the first '>' that
// at least min_bytes without a '<' follow, up to the next '<') and hands its
// characters to a sink on a thread of its own, in order, read as the answer's
// reading reads character data (references, CR LF and bare CRs). A text
// holding a null (not one text to that reading) or an overlong reference is
// declined, and so is one the sink declines (a sink that reads the body's
// bytes in place, ReadsInPlace, checks the text itself). Whether the text handed on is an
// output of the answer is known only once the answer is whole: TSoapAnswer
// checks the frame as it does anyway and asks Took with the text it found.
// Where they differ, what the sink made is not the answer's, and the text is
// to be decoded as if there had been no stream (after PutBack, where pages
// were given back). Pages are given back only of a text written as the
// service writes it ('&', '<', '>' and carriage returns as references, one
// spelling of these, every other character as itself), which PutBack writes
// again from the characters the sink remakes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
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
  // How many of the characters written so far, counted from the text's
  // first, the sink can write again from what it made of them (Remake).
  virtual size_t Remakeable() const { return 0; }
  // The text's first chars characters, as they were written, appended to out;
  // chars is no more than Remakeable gave.
  virtual void Remake(size_t chars, std::string& out) const {
    (void)chars;
    (void)out;
  }
  // Whether the sink reads the text as the body holds it, references and
  // all, instead of the characters they stand for: Write is then given the
  // body's own bytes up to the text's end, each piece where it lies in the
  // body, which keeps them (but for the pages given back, those the sink can
  // remake) until the stream has ended, so the sink may read them later. Its
  // characters, for Remakeable and Remake too, are the body's bytes. Such a
  // sink must decline any text that would not read as what it makes of it:
  // the stream looks only for the text's end.
  virtual bool ReadsInPlace() const { return false; }
  // Whether the sink reads more slowly than answers arrive (a serial
  // decipher): where pages are given back, the stream then holds the
  // transport back while its reading lags (Received), so that the received
  // text held stays bounded. A sink that keeps up is never waited for: it
  // works in bursts, and waiting for each would only delay the transfer.
  virtual bool SlowerThanTheWire() const { return false; }

  // Whether the sink takes the text's characters made in the body itself,
  // from the body's front, where the stream may change the body (as where it
  // may give pages back). The stream then reads the text there a megabyte or
  // so at a time, on several threads, as the answer's reading reads it, and
  // gives Write each run of characters where it lies, each right after the
  // one before; BeginInBody comes in place of Begin. Only a text written as
  // the service writes it ('&', '<', '>' and CR as "&amp;", "&lt;", "&gt;"
  // and "&#xD;", every other character but a null as itself) is read so: at
  // anything else the stream declines the text, with nothing changed of what
  // it had not read. Remakeable is not asked. The characters stay there until
  // the stream has ended (Pause) and, if the answer takes them, after.
  virtual bool TakesTextInBody() const { return false; }
  // For such a sink: the text begins, its characters to be made from front
  // on, at most most_bytes of them.
  virtual void BeginInBody(char* front, size_t most_bytes) {
    (void)front;
    Begin(most_bytes);
  }
  // The stream has ended, after which the body may go: such a sink leaves its
  // characters alone until it is given them again by their new owner. (Called
  // for a sink that reads in place too, whether or not it was given the
  // text's end: it reads the body no more.)
  virtual void Pause() noexcept {}
  // The body is written back as received over the characters (PutBack): such
  // a sink puts back first what it changed in them, and reads them no more.
  virtual void Leave() {}
};

// Where a sink took the text made in the body (TakesTextInBody).
struct TSoapTextInBody {
  size_t begin = 0, end = 0;  // the text in the body as received
  size_t chars = 0;           // its characters, now at the body's front
  size_t min_bytes = 0;       // the least a long text holds, as the stream looked for it
  std::string_view before;    // the body's bytes before begin, as received
};

class TSoapAnswerStream final : public HttpBodyReader {
 public:
  // min_bytes: the least a long text holds, as TSoapAnswerOptions::split_bytes
  // of the answer's reading. The sink must outlive the stream. With
  // give_back_pages, the pages of the received text that the sink can remake
  // are given back to the system as the text arrives (ReleasePages), so that
  // the text is never held whole: the body then reads as zeros there until
  // PutBack. A sink that takes its text in the body does so only with
  // give_back_pages, which says the body may change. With read_on_caller
  // (tests and fuzz targets), there is no thread: each Received reads what
  // has arrived before it returns, so that every piece a test shows is read
  // as cut there (a text made in the body too, in pieces of a few bytes, or
  // a few kB in an answer of more than 64 kB).
  TSoapAnswerStream(TSoapTextSink& sink, size_t min_bytes, bool give_back_pages = false,
                    bool read_on_caller = false);
  ~TSoapAnswerStream() override;
  TSoapAnswerStream(const TSoapAnswerStream&) = delete;
  TSoapAnswerStream& operator=(const TSoapAnswerStream&) = delete;

  // An answer with a 2xx status starts the thread once it announces enough
  // bytes; any other is not looked at. Where pages are given back to a sink
  // slower than the wire, it waits while the text received is more than a
  // few MB ahead of the thread's reading of it, until the thread catches up
  // or reads no more, so that the received text held is bounded, not the
  // answer's size.
  void Received(int status, std::string_view body, int64_t announced) override;
  // Waits for the thread to take what has arrived.
  void Ended() noexcept override;

  // Whether the sink took body[begin, end) of the answer whole, as one text,
  // and ended it without declining. Asked after Ended.
  bool Took(size_t begin, size_t end) const;
  // Whether pages of the text were given back; then the answer's reading
  // takes the text only when Took, and reads Head in its place, and PutBack
  // must come before any other reading of body.
  bool GaveBackPages() const;
  // Whether the body differs from what was received (pages given back, or a
  // text made in the body), so that PutBack must come before any reading of
  // it as an answer but the one that takes the sink's text.
  bool ChangedBody() const;
  // The text the sink took whole where it was made in the body; none where
  // it was not (or was declined), asked after Ended.
  std::optional<TSoapTextInBody> TextInBody() const;
  // The text's first characters, as the sink was given them (a few kB).
  const std::string& Head() const;
  // Writes the text's given-back bytes into body again, from what the sink
  // remakes, or where the text was made in the body, the text as received
  // from its characters and the bytes before it, so that body is as it was
  // received.
  void PutBack(std::string& body) const;

 private:
  struct Reader;
  std::unique_ptr<Reader> reader_;
};

}  // namespace hr
