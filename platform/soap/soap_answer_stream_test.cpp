#include "platform/soap/soap_answer_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <string>
#include <tuple>
#include <initializer_list>
#include <vector>

#include "platform/soap/testing/answer_stream_check.h"

namespace hr {
namespace {

constexpr size_t kSplit = 16;  // the least a long text holds, in these answers

std::string Envelope(std::string_view body_content, std::string_view declaration =
                                                        "<?xml version=\"1.0\" encoding=\"utf-8\"?>") {
  return std::string(declaration) +
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
         std::string(body_content) + "</soap:Body></soap:Envelope>";
}

std::string Answer(std::string_view text) { return Envelope("<R><r>" + std::string(text) + "</r><s>2</s></R>"); }

// Base64 lines as the service writes them: CR LF, the CR as a reference.
const std::string kLines = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldY&#13;\nWVphYmNkZWZnaGlqa2xt&#13;\nbm9w";

// Rows of a packet escaped as the service writes a plain answer.
const std::string kPacket =
    "&lt;ROW RowState=\"4\" A0188=\"17\" A0101=\"O'Neil &amp; Sons\" NOTE=\"&amp;lt;b&amp;gt;\"/&gt;\n"
    "&lt;ROW RowState=\"4\" A0188=\"18\" A0101=\"Zoë &#xD;\n\"/&gt;";

// An answer, and whether the sink takes its text.
struct AnswerCase {
  const char* name;
  std::string body;
  bool took;
};

// cases, then answers whose text is not their single output, or that are
// not read apart: the whole reading reads them all.
std::vector<AnswerCase> WithOthers(std::initializer_list<AnswerCase> cases, const std::string& text) {
  std::string utf16 = "\xFF\xFE";  // its declaration left out
  for (const char c : Answer(text).substr(38)) utf16 += {c, '\0'};
  const std::string answer = Answer(text);
  std::vector<AnswerCase> all(cases);
  all.insert(all.end(), {
      {"the second output", Envelope("<R><s>2</s><r>" + text + "</r></R>"), false},
      {"outside any output", Envelope("<R>" + text + "<r>1</r></R>"), false},
      {"two long texts", Envelope("<R><r>" + text + "</r><s>" + text + "</s></R>"), false},
      {"a fault", Envelope("<soap:Fault><faultcode>x</faultcode><faultstring>" + text + "</faultstring></soap:Fault>"),
       false},
      {"another encoding", std::string(answer).replace(30, 5, "latin1"), false},
      {"UTF-16", utf16, false},
      {"a document type", "<!DOCTYPE x>" + answer, false},
      {"cut short", answer.substr(0, answer.find(text) + text.size() / 2), false},
      {"not closed", Envelope("<R><r>" + text + "</R>"), false},
  });
  return all;
}

TEST(SoapAnswerStream, ReadsWhatTheWholeAnswerReadsAndTakesOnlyTheSingleOutput) {
  const std::initializer_list<AnswerCase> cases = {
      {"hex text", Answer("0123456789ABCDEF0123456789ABCDEF"), true},
      {"base64 lines", Answer(kLines), true},
      {"a reference last", Answer(kLines + "&#13;"), true},
      {"hexadecimal references", Answer("QUJDREVGR0hJSktMTU5PUFFSU1RVVldY&#xD;\nWVphYmNk&#xD;\nbm9w"), true},
      {"references written two ways", Answer(kLines + "&#xD;\nQUJD"), true},
      {"a reference of another spelling", Answer(kLines + "&#x0D;\nQUJD"), true},
      {"blanks around it", Answer("\n  " + kLines + " \n"), true},
      {"a byte-order mark first", "\xEF\xBB\xBF" + Answer(kLines), true},
      {"no declaration", Envelope("<R><r>" + kLines + "</r></R>", ""), true},
      {"the only output", Envelope("<R><r>" + kLines + "</r></R>"), true},
      {"another reference", Answer(kLines + "&amp;" + kLines), true},
      {"a reference to a line feed", Answer(kLines + "&#10;" + kLines), true},
      {"a reference cut short by the end", Answer(kLines + "&#13"), true},
      {"a CR LF and a bare carriage return", Answer("QUJDREVGR0hJSktMTU5P\r\nUFFS\rU1RVVldY\r"), true},
      // A packet as plain answers carry it, and what else character data may hold.
      {"an escaped packet", Answer(kPacket), true},
      {"every predefined entity", Answer(kPacket + "&amp;&lt;&gt;&quot;&apos;" + kPacket), true},
      {"numeric references", Answer("&#65;&#x42;&#X43;&#x1F600;&#128512;&#0;&#x110000;&#4294967361;" + kPacket), true},
      {"references that are not", Answer("&&;&#;&#x;&#12a;&#xG;&am;&ampx;&quo;&bogus;& " + kPacket + "&"), true},
      {"CR LF around references", Answer("a\r&#10;b&#13;\nc\r\r\nd&#13;&#10;" + kPacket), true},
      {"UTF-8 text", Answer("名前 Ünïcödé &lt;Ω&gt; " + kPacket), true},
      {"an overlong reference", Answer(kPacket + "&#" + std::string(80, '1') + ";" + kPacket), false},
      {"a null", Answer(std::string("QUJDREVGR0hJ\0SktMTU5PUFFS", 25)), false},
      {"CDATA", Answer("<![CDATA[a>" + kLines + "]]>"), false},
      {"text and CDATA", Answer(kLines + "<![CDATA[x]]>"), false},
      {"in a comment", Answer("<!-- a>" + kLines + " -->b"), false},
      {"too short", Answer("QUJD"), false},
  };
  for (const auto& c : WithOthers(cases, kLines)) {
    for (const size_t piece : {1, 2, 3, 5, 7, 64, 4096}) {
      // A sink that reads in place, which the stream hands no reference to
      // read, is shown a few of the cuts.
      const bool few = piece == 1 || piece == 7 || piece == 4096;
      for (const testing::SinkKind kind : {testing::SinkKind::kCharacters, testing::SinkKind::kInPlace}) {
        if (kind == testing::SinkKind::kInPlace && !few) continue;
        const bool in_place = kind == testing::SinkKind::kInPlace;
        SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece) + (in_place ? ", in place" : ""));
        const testing::StreamedReading r = testing::ReadStreamed(c.body, piece, kSplit, false, kind);
        EXPECT_EQ(r.streamed, r.whole);
        // What the stream leaves to the answer's reading, a sink that reads
        // in place reads itself.
        const bool took = c.took || (in_place && std::string_view(c.name) == "an overlong reference");
        EXPECT_EQ(r.took, took);
        EXPECT_EQ(r.sink_text_is_output, took);
      }
    }
  }
}

// A text made in the body is taken only where it is written as the service
// writes text and is the single output; every other answer reads as it
// reads whole, the body put back as it came, however the bytes arrive.
TEST(SoapAnswerStream, MakesTheTextInTheBodyOnlyAsTheServiceWritesItAndPutsTheBodyBackOtherwise) {
  const std::string packet = kPacket + "&amp;" + kPacket;
  const std::initializer_list<AnswerCase> cases = {
      {"an escaped packet", Answer(packet), true},
      {"CR as the service writes it", Answer("&#xD;" + packet + "&#xD;\n&#xD;"), true},
      {"UTF-8 text", Answer("名前 Ünïcödé &lt;Ω&gt; " + packet), true},
      {"blanks around it", Answer("\n  " + packet + " \n"), true},
      {"a byte-order mark first", "\xEF\xBB\xBF" + Answer(packet), true},
      {"the only output", Envelope("<R><r>" + packet + "</r></R>"), true},
      {"no declaration", Envelope("<R><r>" + packet + "</r></R>", ""), true},
      // Written otherwise than the service writes: read whole.
      {"a quote as a reference", Answer(packet + "&quot;" + packet), false},
      {"CR of another spelling", Answer(packet + "&#13;" + packet), false},
      {"a bare CR", Answer(packet + "\r\n" + packet), false},
      {"a bare '>'", Answer(packet + ">" + packet), false},
      {"numeric references", Answer(packet + "&#65;&#x42;"), false},
      {"a reference cut short by the end", Answer(packet + "&amp"), false},
      {"an ampersand alone", Answer(packet + "& " + packet), false},
      {"a null", Answer(packet + std::string(1, '\0') + packet), false},
      {"white space alone", Answer(std::string(40, ' ') + "\n\t"), false},
      {"declined by the sink", Answer(packet + "~" + packet), false},
      {"text and CDATA", Answer(packet + "<![CDATA[x]]>"), false},
  };
  for (const auto& c : WithOthers(cases, packet)) {
    for (const size_t piece : {1, 3, 7, 64, 4096}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const testing::StreamedReading r = testing::ReadStreamed(c.body, piece, kSplit, true, testing::SinkKind::kInBody);
      EXPECT_EQ(r.streamed, r.whole);
      EXPECT_EQ(r.took, c.took);
      EXPECT_EQ(r.sink_text_is_output, c.took);
    }
  }
  // Past a few large pages, whose part past the characters made goes back
  // once the text is whole (references make it about half its bytes);
  // written again where the text is not the output.
  std::string references, large;
  for (int i = 0; i < 12; ++i) references += "&amp;&lt;";
  while (large.size() < (10 << 20)) large += kPacket + references + "\n";
  for (const auto& [name, body, took] :
       {std::tuple{"a large packet", Answer(large), true},
        std::tuple{"a large packet, not the output", Envelope("<R><s>2</s><r>" + large + "</r></R>"), false},
        std::tuple{"a large packet with a '>' late", Answer(large + ">"), false}}) {
    SCOPED_TRACE(name);
    const testing::StreamedReading r = testing::ReadStreamed(body, 1 << 20, kSplit, true, testing::SinkKind::kInBody);
    EXPECT_TRUE(r.streamed == r.whole);
    EXPECT_EQ(r.took, took);
    EXPECT_EQ(r.sink_text_is_output, took);
  }
}

// With pages given back as the text arrives, the body no longer holds the
// text: an answer whose output it is reads as before, and any other is read
// as before once the text is put back (as the sink's characters or, for a
// sink that reads in place, as the body's bytes).
TEST(SoapAnswerStream, GivesBackPagesOfTheTextAndPutsThemBackWhereTheTextIsNotTheOutput) {
  std::string long_text;
  while (long_text.size() < (3 << 20)) long_text += kLines + "&#13;\n";
  std::string packet;
  // Past a large page of the body whatever its place: pages go back in those.
  while (packet.size() < (5 << 19)) packet += kPacket + "\n";
  std::string hex_references = long_text;
  for (size_t at = 0; (at = hex_references.find("&#13;", at)) != std::string::npos;) hex_references.replace(at, 5, "&#xD;");
  const AnswerCase cases[] = {
      {"the single output", Answer(long_text), true},
      {"a long run without references", Answer(std::string(3 << 20, 'A')), true},
      {"written with hexadecimal references", Answer(hex_references), true},
      {"not the output, written with hexadecimal references", Envelope("<R><s>2</s><r>" + hex_references + "</r></R>"), false},
      {"the second output", Envelope("<R><s>2</s><r>" + long_text + "</r></R>"), false},
      {"another reference at its end", Answer(long_text + "&amp;"), true},
      {"an escaped packet", Answer(packet), true},
      {"an escaped packet, not the output", Envelope("<R><s>2</s><r>" + packet + "</r></R>"), false},
      // Written otherwise than the service writes, past pages given back.
      {"a bare '>' late, not the output", Envelope("<R><s>2</s><r>" + packet + ">" + packet + "</r></R>"), false},
      {"a bare CR late, not the output", Envelope("<R><s>2</s><r>" + packet + "\r\n" + packet + "</r></R>"), false},
      {"a quote as a reference late", Answer(packet + "&quot;" + packet), true},
      {"an escaped packet in another encoding", Answer(packet).replace(30, 5, "latin1"), false},
      {"a quote as a reference late, not the output", Envelope("<R><s>2</s><r>" + packet + "&quot;" + packet + "</r></R>"), false},
      {"carriage returns written two ways, not the output",
       Envelope("<R><s>2</s><r>" + long_text + "&#xD;" + long_text + "</r></R>"), false},
      {"two long texts", Envelope("<R><r>" + long_text + "</r><s>" + long_text + "</s></R>"), false},
      {"a fault", Envelope("<soap:Fault><faultcode>x</faultcode><faultstring>" + long_text +
                           "</faultstring></soap:Fault>"),
       false},
      // Past a large-page boundary wherever the buffer lies, so that pages go.
      {"cut short", Answer(long_text).substr(0, 3 << 20), false},
  };
  for (const auto& c : cases) {
    for (const size_t piece : {65536, 99991, 1 << 20}) {
      const bool in_place = piece == 99991;
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece) + (in_place ? ", in place" : ""));
      const testing::StreamedReading r = testing::ReadStreamed(
          c.body, piece, kSplit, true, in_place ? testing::SinkKind::kInPlace : testing::SinkKind::kCharacters);
      EXPECT_TRUE(r.gave_back);
      const auto differ = std::mismatch(r.streamed.begin(), r.streamed.end(), r.whole.begin(), r.whole.end());
      EXPECT_TRUE(r.streamed == r.whole) << "from " << differ.first - r.streamed.begin() << ": "
                                         << r.streamed.substr(differ.first - r.streamed.begin(), 80) << " / "
                                         << r.whole.substr(differ.second - r.whole.begin(), 80);
      EXPECT_EQ(r.took, c.took);
      EXPECT_EQ(r.sink_text_is_output, c.took);
    }
  }
}

// Records what it is given; declines at its nth call of Write.
class Sink final : public TSoapTextSink {
 public:
  explicit Sink(int decline_at = -1) : decline_at_(decline_at) {}
  void Begin(size_t most) override {
    most_bytes = most;
    ++begun;
  }
  bool Write(std::string_view piece) override {
    if (throws) throw std::runtime_error("the sink fails");
    text += piece;
    return writes++ != decline_at_;
  }
  bool End() override { return true; }

  size_t most_bytes = 0;
  int begun = 0;
  int writes = 0;
  bool throws = false;
  std::string text;

 private:
  int decline_at_;
};

TEST(SoapAnswerStream, LooksOnlyAtALargeEnoughAnswerOfA2xxStatusAndHonoursTheSink) {
  const std::string body = Answer(kLines);
  const size_t begin = body.find(kLines), end = begin + kLines.size();
  const std::string text = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldY\r\nWVphYmNkZWZnaGlqa2xt\r\nbm9w";
  const auto show = [&](TSoapAnswerStream& stream, int status, int64_t announced) {
    std::string received;
    received.reserve(body.size());
    for (const char c : body) {
      received += c;
      stream.Received(status, received, announced);
    }
    stream.Ended();
  };
  {
    Sink sink;
    TSoapAnswerStream stream(sink, kSplit);
    show(stream, 200, static_cast<int64_t>(body.size()));
    EXPECT_TRUE(stream.Took(begin, end));
    EXPECT_FALSE(stream.Took(begin + 1, end));
    EXPECT_EQ(sink.text, text);
    EXPECT_EQ(sink.most_bytes, body.size() - begin);
  }
  for (const int status : {100, 401, 500}) {
    Sink sink;
    TSoapAnswerStream stream(sink, kSplit);
    show(stream, status, static_cast<int64_t>(body.size()));
    EXPECT_FALSE(stream.Took(begin, end));
    EXPECT_EQ(sink.begun, 0) << status;
  }
  {
    Sink sink;
    TSoapAnswerStream stream(sink, body.size() + 1);  // no text can be so long
    show(stream, 200, static_cast<int64_t>(body.size()));
    EXPECT_EQ(sink.begun, 0);
  }
  {
    Sink sink(0);
    TSoapAnswerStream stream(sink, kSplit);
    show(stream, 200, static_cast<int64_t>(body.size()));
    EXPECT_EQ(sink.begun, 1);
    EXPECT_FALSE(stream.Took(begin, end));
  }
  {
    // A sink that raises declines the text: nothing leaves the stream's thread.
    Sink sink;
    sink.throws = true;
    TSoapAnswerStream stream(sink, kSplit);
    show(stream, 200, static_cast<int64_t>(body.size()));
    EXPECT_EQ(sink.begun, 1);
    EXPECT_FALSE(stream.Took(begin, end));
  }
  {
    // Ended before the answer is whole (a transport that failed): the text
    // has no end and is not taken; the stream stops and can go.
    Sink sink;
    TSoapAnswerStream stream(sink, kSplit);
    std::string received;
    received.reserve(body.size());
    received.assign(body, 0, end - 4);
    stream.Received(200, received, static_cast<int64_t>(body.size()));
    stream.Ended();
    EXPECT_FALSE(stream.Took(begin, end));
  }
}

// A sink slower than the wire, held at its first Write until let go, then
// taking the text, declining it or raising; it sees how far the answer has
// been received each time.
class HeldSink final : public TSoapTextSink {
 public:
  enum class After { kTakes, kDeclines, kRaises };
  HeldSink(const std::atomic<size_t>& received, After after) : received_(received), after_(after) {}
  void Begin(size_t) override {}
  bool Write(std::string_view piece) override {
    {
      std::unique_lock lock(mutex_);
      held_.wait(lock, [&] { return let_go_; });
    }
    most_ahead = std::max(most_ahead, received_.load() - text.size());
    if (after_ == After::kRaises) throw std::runtime_error("the sink fails");
    text += piece;
    return after_ == After::kTakes;
  }
  bool End() override { return true; }
  size_t Remakeable() const override { return text.size(); }
  void Remake(size_t chars, std::string& out) const override { out.append(text, 0, chars); }
  bool SlowerThanTheWire() const override { return true; }
  void LetGo() {
    {
      std::lock_guard lock(mutex_);
      let_go_ = true;
    }
    held_.notify_all();
  }

  std::string text;
  size_t most_ahead = 0;  // received bytes past the text's characters given

 private:
  const std::atomic<size_t>& received_;
  const After after_;
  std::mutex mutex_;
  std::condition_variable held_;
  bool let_go_ = false;
};

// Where pages are given back to a sink slower than the wire, the transport's
// thread waits in Received while the stream's reading lags: the received text held stays a few MB however
// slow the sink, the text is read as without the wait, and the transport goes
// on whenever the stream stops reading, whichever way (the sink declines or
// raises while the transport waits, or the answer is cut short).
TEST(SoapAnswerStream, HoldsBackTheTransportWhileASlowSinkLagsAndLetsItGoWhenTheStreamStops) {
  const std::string text(12 << 20, 'A');
  const std::string body = Answer(text);
  const size_t begin = body.find(text);
  for (const auto after : {HeldSink::After::kTakes, HeldSink::After::kDeclines, HeldSink::After::kRaises}) {
    for (const bool cut_short : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(after)) + (cut_short ? ", cut short" : ""));
      std::atomic<size_t> received_size{0};
      HeldSink sink(received_size, after);
      TSoapAnswerStream stream(sink, kSplit, /*give_back_pages=*/true);
      std::string received;
      received.reserve(body.size());
      const size_t stop = cut_short ? body.size() - 100 : body.size();
      std::thread transport([&] {
        for (size_t at = 0; at < stop; at += 65536) {
          received.append(body, at, std::min<size_t>(65536, stop - at));
          received_size = received.size() - std::min(received.size(), begin);
          stream.Received(200, received, static_cast<int64_t>(body.size()));
        }
        stream.Ended();
      });
      // Let go once the transport is as far ahead as it may get, or past it:
      // where the sink then stops the text, the transport must not stay held.
      while (received_size.load() < (size_t{2} << 20)) std::this_thread::yield();
      sink.LetGo();
      transport.join();
      const bool took = after == HeldSink::After::kTakes && !cut_short;
      EXPECT_EQ(stream.Took(begin, begin + text.size()), took);
      if (after == HeldSink::After::kTakes) {
        EXPECT_EQ(sink.text, std::string_view(text).substr(0, sink.text.size()));
        if (!cut_short) {
          EXPECT_EQ(sink.text.size(), text.size());
        }
        // Without the wait the whole text would be received before the sink's first piece.
        EXPECT_LT(sink.most_ahead, size_t{3} << 20);
        EXPECT_TRUE(stream.GaveBackPages());
        // Pages went back up to the text's last pieces, not to the large
        // page they lie in, which would hold up to 2 MB more (where the
        // system takes back part of a heap block: not on Windows, where the
        // body keeps its bytes and no zeros show).
        const size_t zeros_end = received.find_last_of('\0') + 1;
        if (!cut_short && zeros_end != 0) {
          EXPECT_GT(zeros_end, begin + text.size() - (size_t{512} << 10));
        }
      }
    }
  }
}

}  // namespace
}  // namespace hr
