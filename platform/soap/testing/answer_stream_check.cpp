#include "platform/soap/testing/answer_stream_check.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "platform/markup/escaped_text.h"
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
  size_t Remakeable() const override { return text.size(); }
  void Remake(size_t chars, std::string& out) const override { out.append(text, 0, chars); }

  std::string text;
};

// The same for the body's bytes as they lie (ReadsInPlace): it reads them as
// character data once they are whole, as the answer's reading does, and
// declines a text with a null, which that reading does not take as one text.
class CollectingInPlace final : public TSoapTextSink {
 public:
  void Begin(size_t) override { raw.clear(), text.clear(); }
  bool Write(std::string_view piece) override {
    if (!raw.empty() && piece.data() != last_end_) return false;  // not where the body holds it
    raw += piece;
    last_end_ = piece.data() + piece.size();
    return true;
  }
  bool End() override {
    if (raw.find('\0') != std::string::npos) return false;
    text = raw + "<";  // what ends the text in the body
    text.resize(markup::ReadText(text.data(), raw.size()));
    return true;
  }
  size_t Remakeable() const override { return raw.size(); }
  void Remake(size_t chars, std::string& out) const override { out.append(raw, 0, chars); }
  bool ReadsInPlace() const override { return true; }

  std::string raw, text;

 private:
  const char* last_end_ = nullptr;
};

// The same for the characters made in the body (TakesTextInBody): it writes
// a NUL over the first of each run it is given, as a packet's readers write
// NULs into the bytes they read, and puts them back when it leaves the text.
// It declines a text with a '~' in it, after the body has changed.
class CollectingInBody final : public TSoapTextSink {
 public:
  void Begin(size_t) override { text.clear(); }
  void BeginInBody(char* front, size_t most_bytes) override {
    front_ = front;
    changed_.clear();
    Begin(most_bytes);
  }
  bool Write(std::string_view piece) override {
    if (piece.data() != front_ + text.size() || piece.empty()) return false;  // not where they belong
    text += piece;
    changed_.emplace_back(text.size() - piece.size(), piece[0]);
    front_[text.size() - piece.size()] = '\0';
    return piece.find('~') == std::string_view::npos;
  }
  bool End() override { return true; }
  bool ReadsInPlace() const override { return true; }
  bool TakesTextInBody() const override { return true; }
  void Leave() override {
    for (const auto& [at, c] : changed_) front_[at] = c;
    changed_.clear();
  }

  std::string text;

 private:
  char* front_ = nullptr;
  std::vector<std::pair<size_t, char>> changed_;
};

// The outputs a reading gives, the single one as first_of reads it, or the
// kind and text of its error.
template <class Read, class First>
std::string Outputs(Read read, First first_of) {
  try {
    const TSoapAnswer a = read();
    const std::string first = first_of(a);
    std::string out = std::to_string(a.Count()) + ":" + first;
    for (const char* name : {"r", "s", "ExeId"}) {
      const std::string_view text = a.Utf8(name);
      out += "|" + (text.data() == a.Utf8().data() && !text.empty() ? first : std::string(text));
    }
    return out;
  } catch (const ESOAPFault& e) {
    return std::string("fault: ") + e.what();
  } catch (const ESOAPError& e) {
    return std::string("error: ") + e.what();
  }
}

template <class Sink>
StreamedReading ReadStreamedInto(Sink& sink, std::string_view body, size_t piece, size_t split_bytes,
                                 bool give_back_pages, const std::function<void(const TSoapAnswer&)>& taken = {}) {
  TSoapAnswerOptions options;
  options.split_bytes = split_bytes;
  // Tiny pieces put cuts everywhere in a small answer; a large one (the
  // tests of pages given back) is cut often enough at a few kB.
  options.piece_bytes = body.size() < (64 << 10) ? 3 : 4096;
  options.threads = 2;
  StreamedReading r;
  std::string output;
  r.whole = Outputs([&] { return TSoapAnswer(std::string(body), 200, options); },
                    [&](const TSoapAnswer& a) { return output = std::string(a.Utf8()); });

  // Read as each piece arrives, so that every piece is read as cut there.
  TSoapAnswerStream stream(sink, split_bytes, give_back_pages, /*read_on_caller=*/true);
  std::string received;
  // As the transport reserves it: it never moves, not even with the string
  // (a short one would lie in the string itself).
  received.reserve(std::max<size_t>(body.size(), 64));
  piece = std::max<size_t>(piece, 1);
  for (size_t at = 0; at < body.size(); at += piece) {
    received.append(body.substr(at, piece));
    stream.Received(200, received, static_cast<int64_t>(body.size()));
  }
  stream.Ended();
  r.gave_back = stream.GaveBackPages();
  bool head_ok = true;
  r.streamed = Outputs([&] { return TSoapAnswer(std::move(received), 200, options, &stream); },
                       [&](const TSoapAnswer& a) {
                         r.took = a.SinkTookText();
                         if (!r.took) return std::string(a.Utf8());
                         if (taken) taken(a);
                         // Where pages were given back the output reads as the text's head.
                         head_ok = r.gave_back ? std::string_view(sink.text).starts_with(a.Utf8()) && !a.Utf8().empty()
                                               : sink.text == a.Utf8();
                         return sink.text;
                       });
  r.sink_text_is_output = r.took && head_ok && sink.text == output;
  return r;
}

}  // namespace

StreamedReading ReadStreamed(std::string_view body, size_t piece, size_t split_bytes, bool give_back_pages,
                             SinkKind kind) {
  if (kind == SinkKind::kInPlace) {
    CollectingInPlace sink;
    return ReadStreamedInto(sink, body, piece, split_bytes, give_back_pages);
  }
  if (kind == SinkKind::kInBody) {
    // The output taken is the sink's characters, with what it wrote into them.
    CollectingInBody sink;
    return ReadStreamedInto(sink, body, piece, split_bytes, give_back_pages, [&](const TSoapAnswer&) { sink.Leave(); });
  }
  Collecting sink;
  return ReadStreamedInto(sink, body, piece, split_bytes, give_back_pages);
}

}  // namespace hr::testing
