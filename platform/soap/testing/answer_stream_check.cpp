#include "platform/soap/testing/answer_stream_check.h"

#include <algorithm>

#include "platform/soap/soap_answer_stream.h"
#include "platform/soap/soap_call.h"
#include "platform/soap/soap_errors.h"

namespace hr::testing {
namespace {

class Collecting final : public TSoapTextSink {
 public:
  void Begin(size_t) override { text.clear(); }
  bool Write(std::string_view piece) override {
    text += piece;
    return true;
  }
  bool End() override { return true; }

  std::string text;
};

// The outputs a reading gives, or the kind and text of its error.
template <class Read>
std::string Outputs(Read read) {
  try {
    const TSoapAnswer a = read();
    std::string out = std::to_string(a.Count()) + ":" + std::string(a.Utf8());
    for (const char* name : {"r", "s", "ExeId"}) out += "|" + std::string(a.Utf8(name));
    return out;
  } catch (const ESOAPFault& e) {
    return std::string("fault: ") + e.what();
  } catch (const ESOAPError& e) {
    return std::string("error: ") + e.what();
  }
}

}  // namespace

StreamedReading ReadStreamed(std::string_view body, size_t piece, size_t split_bytes) {
  TSoapAnswerOptions options;
  options.split_bytes = split_bytes;
  options.piece_bytes = 3;
  options.threads = 2;
  StreamedReading r;
  r.whole = Outputs([&] { return TSoapAnswer(std::string(body), 200, options); });

  Collecting sink;
  TSoapAnswerStream stream(sink, split_bytes);
  std::string received;
  received.reserve(body.size());  // as the transport reserves it: it never moves
  piece = std::max<size_t>(piece, 1);
  for (size_t at = 0; at < body.size(); at += piece) {
    received.append(body.substr(at, piece));
    stream.Received(200, received, static_cast<int64_t>(body.size()));
  }
  stream.Ended();
  r.streamed = Outputs([&] {
    TSoapAnswer a(std::move(received), 200, options, &stream);
    r.took = a.SinkTookText();
    r.sink_text_is_output = r.took && sink.text == a.Utf8();
    return a;
  });
  return r;
}

}  // namespace hr::testing
