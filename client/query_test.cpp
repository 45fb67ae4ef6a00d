/*
 * Drives statements, scalar calls and logins through a client wired to a loopback server, then
 * checks the dataset, the client's flags and what the test host recorded: messages, sleeps,
 * message pumps and cursors. A test scripts the server's answers first, makes the call, and reads
 * the outcome from the fixture's members. One group feeds answer decoders directly, piece by
 * piece, and compares their packets with those made from the whole text. Order matters within a
 * test, because the client, its flags, the dataset and the recorded messages carry over from one
 * call to the next unless they are reset.
 */
#include "client/query.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <random>

#include "cipher/crack.h"
#include "client/answer_decoder.h"
#include "client/connection.h"
#include "client/hr_web_service.h"
#include "client/hr_web_service_operations.h"
#include "client/testing/client_fixture.h"
#include "environment/work_dirs.h"
#include "platform/base64/base64.h"
#include "platform/dataset/packet_fixture.h"
#include "platform/fs/fs.h"

namespace hr::testing {
namespace {

// The runtime's service behind a service of another make: every call goes to
// the runtime, and the UTF-8 query answer is the runtime's where offered. A
// service that does not offer it is what a host built without it binds.
class Forwarding final : public HRWebServiceSoap {
 public:
  Forwarding(std::shared_ptr<HRWebServiceSoap> runtime, bool offers_utf8)
      : s_(std::move(runtime)), offers_utf8_(offers_utf8) {}
  const TGUID& InterfaceId() const override { return IID; }
  // With the UTF-8 answer withheld, the request goes to the base class. The query checks
  // InterfaceId of whatever comes back before using it, so it then falls back to the String call
  // below.
  std::shared_ptr<IInvokable> QueryInterface(const TGUID& iid) override {
    if (offers_utf8_ && iid == HRQueryAnswerText::IID) return s_->QueryInterface(iid);
    return HRWebServiceSoap::QueryInterface(iid);
  }

  // Counting here shows which route a query took: OpenSQL comes this way when the UTF-8 interface
  // was not offered, and its answer is then converted back to UTF-8.
  String D_ExecuteQueryWithNoFielInfo(const String& sqlText) override {
    ++text_queries;
    return s_->D_ExecuteQueryWithNoFielInfo(sqlText);
  }
  int32_t Login(const String& user, const String& pasword) override { return s_->Login(user, pasword); }
  String DecryptStr(const String& S) override { return s_->DecryptStr(S); }
  void ExecuteNonQueryMuti(const String& a, const String& c, String& r, String& e) override {
    s_->ExecuteNonQueryMuti(a, c, r, e);
  }
  void D_ExecuteQueryWithFielInfo(const String& q, int32_t w, String& r, TByteDynArray& f) override {
    s_->D_ExecuteQueryWithFielInfo(q, w, r, f);
  }
  void D_ExecuteCatchQueryWithFielInfo(const String& q, int32_t w, String& r, TByteDynArray& f, String& id,
                                       int32_t& n) override {
    s_->D_ExecuteCatchQueryWithFielInfo(q, w, r, f, id, n);
  }
  void D_GetFieldDataSet(const String& t, TByteDynArray& f) override { s_->D_GetFieldDataSet(t, f); }
  void D_ExecuteCatchQueryWithNoFielInfo(const String& q, String& r, String& id, int32_t& n) override {
    s_->D_ExecuteCatchQueryWithNoFielInfo(q, r, id, n);
  }
  String D_GetCodeLabel(int32_t l, const String& f) override { return s_->D_GetCodeLabel(l, f); }
  String GetColor(int32_t c) override { return s_->GetColor(c); }
  String ExecuteScalar(const String& a, const String& c) override { return s_->ExecuteScalar(a, c); }
  void GetTableAlarmMsg(const String& t, int32_t c, const String& f, const String& v, int32_t& k,
                        String& r) override {
    s_->GetTableAlarmMsg(t, c, f, v, k, r);
  }
  bool SaveFile(const TByteDynArray& b, const String& s) override { return s_->SaveFile(b, s); }
  TByteDynArray GetFileFormSvc(const String& f, const String& d) override { return s_->GetFileFormSvc(f, d); }
  bool GetIsOracle() override { return s_->GetIsOracle(); }
  String GetApplicationId() override { return s_->GetApplicationId(); }
// The operation list supplies the names. HR_FORWARD writes a forwarding override for each name it
// is given, while HR_TYPED expands to nothing, since operations with typed parameters have their
// overrides written out above.
#define HR_FORWARD(name) \
  TSoapAnswer name(const TSoapParams& params) override { return s_->name(params); }
#define HR_TYPED(name)
  HR_WEB_SERVICE_OPERATIONS(HR_FORWARD, HR_TYPED)
#undef HR_TYPED
#undef HR_FORWARD

  size_t text_queries = 0;  // answers widened to String

 private:
  // Shared with the test, which binds the same runtime service again once the wrapper is done
  // with.
  std::shared_ptr<HRWebServiceSoap> s_;
  bool offers_utf8_;
};

// Starts each test with a connected client and no recorded requests.
class QueryTest : public ClientTest {
 protected:
  // The requests are cleared last, so whatever connecting sent does not count: tests read
  // Requests()[0] or expect a count of exactly 0 or 6000.
  void SetUp() override {
    ClientTest::SetUp();
    ConnectForQueries();
    server_->ClearRequests();
  }
  // Sets the text inside the reply's result element. It is given unescaped, and the server wraps
  // it in the envelope.
  void AnswerQuery(const std::string& text) { server_->Answer("D_ExecuteQueryWithNoFielInfo", text); }
  // Runs a statement into a fresh dataset.
  void Run(const String& sql = u"select 1") { OpenSQL(*client_, sql, dataset_); }
  // Reads the current record, which is the first one right after a query because OpenSQL ends with
  // dataset.First().
  String First() { return dataset_.Fields(0).AsString(); }

  // Used again by each Run of a test, so a later query also has to drop what an earlier one
  // loaded.
  TClientDataSet dataset_;
  const std::string packet_ = Packet({"NAME"}, {{"张伟"}, {"b"}});
};

// The rows pin an order of precedence: zip decides first, then plain, and the thread flags matter
// just for plain answers. There both ServerThreads and NextQueryThreaded must be set to get
// 2011XE5; either one alone gives 2011XE4.
TEST_F(QueryTest, EnvelopeTagFollowsTheAnswerFlags) {
  struct Case {
    bool zip, plain, threads, next;
    const char* tag;
  } cases[] = {
      {true, false, true, true, "2012XE0"},  {false, false, true, true, "2011XE1"},
      {false, false, false, false, "2011XE1"}, {false, true, true, true, "2011XE5"},
      {false, true, false, true, "2011XE4"}, {false, true, true, false, "2011XE4"},
  };
  // All four flags are set anew for each row, as EncodeRequest clears NextQueryThreaded on the
  // way.
  for (const auto& c : cases) {
    client_->ZipAnswers = c.zip;
    client_->PlainAnswers = c.plain;
    client_->ServerThreads = c.threads;
    client_->NextQueryThreaded = c.next;
    std::string envelope = ToUtf8(EncodeRequest(*client_, u"select 1"));
    // The tag is the last 7 characters, outside the base64 part that Unpack reads.
    EXPECT_EQ(envelope.substr(envelope.size() - 7), c.tag);
    EXPECT_EQ(Unpack(envelope), "1001%%%%|||select 1");
    // Holds for the zip and base64 rows too, where the flag was set but had no say in the tag. A
    // flag left standing would turn a later plain query into a threaded one.
    EXPECT_FALSE(client_->NextQueryThreaded);
  }
}

TEST_F(QueryTest, EveryAnswerModeLoadsWithOrWithoutTheUtf8Answer) {
  // Text of the answer is UTF-8 whatever the packet declares.
  std::string declared_gbk = packet_;
  // Changes the declaration and leaves the rows' bytes as UTF-8, so a reader that believed the
  // declaration would garble the name. Were "UTF-8" not in the packet, replace would throw instead
  // of letting the case pass untested.
  declared_gbk.replace(declared_gbk.find("UTF-8"), 5, "GBK");
  struct Case {
    const char* name;
    bool plain, base64, zip;
    std::string answer;
  } cases[] = {
      {"base64", false, true, false, Base64Encode(packet_)},
      {"cipher", false, false, false, CrackEncryptStr(packet_)},
      {"plain", true, true, false, packet_},
      {"plain, declared GBK", true, true, false, declared_gbk},
      {"zip", false, true, true, Base64Encode(Compress(packet_))},
  };
  const std::shared_ptr<HRWebServiceSoap> runtime = client_->Service;
  for (const bool utf8 : {true, false}) {
    // A new wrapper for each pass starts its counter at zero.
    const auto service = std::make_shared<Forwarding>(runtime, utf8);
    client_->Service = service;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (utf8 ? "" : ", contract only"));
      client_->PlainAnswers = c.plain;
      client_->AnswerBase64 = c.base64;
      client_->ZipAnswers = c.zip;
      AnswerQuery(c.answer);
      Run();
      ASSERT_TRUE(dataset_.Active());
      EXPECT_EQ(dataset_.RecordCount(), 2);
      EXPECT_EQ(First(), u"张伟");
    }
    // With the UTF-8 answer offered no query may pass through a String; without it each of the
    // five cases does so once, giving 5.
    EXPECT_EQ(service->text_queries, utf8 ? 0 : std::size(cases));
  }
  client_->Service = runtime;
  // A load that fails shows a message, so this covers both passes at once.
  EXPECT_TRUE(host_.messages.empty());
}

// The text with each character that has a reference written as that.
std::string Escaped(std::string_view text, std::initializer_list<std::pair<char, std::string_view>> references) {
  // The source is read once and the result never scanned again, so the '&' of a new reference is
  // not escaped in turn: "a<&" becomes "a&lt;&amp;". Calling it on text already escaped adds a
  // second layer, which a packet carried inside a SOAP reply needs: "&lt;" becomes "&amp;lt;".
  std::string written;
  for (const char c : text) {
    const auto* r = std::find_if(references.begin(), references.end(), [c](const auto& entry) { return entry.first == c; });
    if (r != references.end()) written += r->second;
    else written += c;
  }
  return written;
}

// Answers of a few megabytes (ciphered, base64 and plain ones are decoded
// while they arrive, the long text handed on from 2 MB): each form gives the
// packet the whole text gives.
TEST_F(QueryTest, LargeWrappedAnswersLoadAsTheWholeTextWould) {
  // A fixed seed gives the same rows in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Names of random letters, so that even the compressed answer is large.
  constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // The size is chosen by the zip case. 48 letters out of 64 carry 6 bits each, 36 bytes a row, so
  // 50000 rows cannot shrink much below 1.8 MB; base64 adds a third, about 2.4 MB, which is still
  // over the 2 MiB asserted below. Fewer rows or a smaller alphabet could drop under it.
  std::vector<std::vector<std::string>> rows(50000);
  for (auto& row : rows) {
    std::string name(48, ' ');
    for (char& c : name) c = kLetters[rng() % kLetters.size()];
    row = {name, std::to_string(rng() % 1000)};
  }
  // Puts markup characters, a CR LF and a lone CR in the middle of the packet, far from both ends.
  rows[rows.size() / 2] = {"a & b <c> \"d\" 'e'\r\nf\rg", "8"};
  rows.back() = {"\xe5\xbc\xa0 last", "7"};
  // rows keeps the values expected back, while attributes holds them as written in the packet.
  // Just the middle row differs, as the others hold nothing to escape. Its line ends become
  // references because XML turns bare ones in an attribute value into blanks.
  std::vector<std::vector<std::string>> attributes = rows;
  // An attribute value of a packet.
  for (std::string& value : attributes[rows.size() / 2])
    value = Escaped(value, {{'&', "&amp;"}, {'<', "&lt;"}, {'"', "&quot;"}, {'\r', "&#13;"}, {'\n', "&#10;"}});
  const std::string packet = Packet({"NAME", "N"}, attributes);
  // The packet as the service escapes a plain answer, which is made in the
  // received body as it arrives; the test server writes quotes and CRs as
  // references, which is read whole.
  const std::string escaped = Escaped(packet, {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'\r', "&#xD;"}});
  const std::string query = SoapTestServer::Envelope("D_ExecuteQueryWithNoFielInfo", "");
  // Inserts the text into a finished envelope, so these bytes travel exactly as given; going
  // through AnswerQuery, the server would do the escaping its own way.
  const auto plain_answer = [&](std::string_view text) {
    return std::string(query).insert(query.find("</D_ExecuteQueryWithNoFielInfoResult>"), text);
  };
  struct Case {
    const char* name;
    bool base64, zip;
    std::string answer;
    bool plain = false;
    // Chooses between Reply, which sends the body as it stands, and AnswerQuery, which wraps and
    // escapes.
    bool whole_reply = false;  // answer is the reply's body, not the text to escape
  } cases[] = {
      {"plain, every quote a reference", false, false, packet, true},
      {"plain, escaped as the service does", false, false, plain_answer(escaped), true, true},
      // Put back as received once the text is made in the body, then read whole.
      {"plain, a '>' as itself late", false, false,
       plain_answer(std::string(escaped).replace(escaped.rfind("&gt;"), 4, ">")), true, true},

      {"base64", true, false, Base64Encode(packet)},
      // Read again from the whole text, put back from the packet.
      {"base64 with a \"_\" at its end", true, false, Base64Encode(packet) + "_"},
      {"base64 in lines of another length", true, false, Base64EncodeLine(packet)},
      {"cipher", false, false, CrackEncryptStr(packet)},
      // Read again from the whole text, put back from the packet.
      {"cipher with a \"_\" at its end", false, false, CrackEncryptStr(packet) + "_"},
      {"zip", true, true, Base64Encode(Compress(packet))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Below this size the long text is not handed on while it arrives, and the case would pass
    // without testing that.
    ASSERT_GT(c.answer.size(), size_t{2} << 20);
    client_->PlainAnswers = c.plain;
    client_->AnswerBase64 = c.base64;
    client_->ZipAnswers = c.zip;
    if (c.whole_reply) server_->Reply("D_ExecuteQueryWithNoFielInfo", {.body = c.answer});
    else AnswerQuery(c.answer);
    Run();
    // OpenSQL returns no error text, so the failure's reason is printed from LastFailure.
    ASSERT_TRUE(dataset_.Active()) << ToUtf8(client_->LastFailure.text);
    EXPECT_EQ(dataset_.RecordCount(), static_cast<int>(rows.size()));
    // Mismatches are counted and checked once after the loop, so a badly decoded answer gives one
    // failure instead of up to 50000.
    size_t differ = 0;
    for (const auto& row : rows) {
      differ += dataset_.Fields(0).AsString() != FromUtf8(row[0]) || dataset_.Fields(1).AsString() != FromUtf8(row[1]);
      dataset_.Next();
    }
    EXPECT_EQ(differ, 0u);
    // Next has been called once for each expected row, so the cursor must now stand past the last
    // record.
    EXPECT_TRUE(dataset_.Eof());
  }
  EXPECT_TRUE(host_.messages.empty());
}

// A decoder can make again, from its packet, the prefix of the text that is
// as the service writes it, which is what lets the received text go as it is
// decoded; and it decodes any text it takes as the whole text decodes. A
// base64 decoder reads the body's bytes, its CRs written as references, and
// takes only the service's lines.
TEST_F(QueryTest, AnswerDecodersRemakeWhatIsAsTheServiceWritesIt) {
  std::string bytes(1000, '\0');
  // 7 has no factor in common with 256, so the values run through all 256 bytes before they
  // repeat, and 1000 bytes hold each of them at least three times.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  const std::string hex = CrackEncryptStr(bytes);
  // Lines end as they do in the raw body, with the CR as a reference: 76 characters, then 5 for
  // "&#13;" and 1 for the line feed, 82 in all. The offsets in the table count in these lines.
  const std::string base64 = Base64Encode(bytes, "&#13;\n");
  // Overwrites in place and keeps the length, so nothing after the changed spot moves and the
  // damage is the one thing that differs.
  const auto with = [](std::string text, size_t at, std::string_view s) { return text.replace(at, s.size(), s); };
  const struct {
    const char* name;
    bool cipher;
    std::string text;
    bool taken;
    // Length of the prefix the decoder can write again. Hexadecimal gives the whole text. Base64
    // gives full lines alone: 1000 bytes at 57 a line make 17 of them, 17 * 82 = 1394 characters,
    // and the line with the last 31 bytes is left out.
    size_t remakeable;
  } cases[] = {
      {"hexadecimal", true, hex, true, hex.size()},
      // Any other text is declined, read in place, and deciphered whole.
      {"hexadecimal starting as a refusal", true, "SYS" + hex, false, 0},
      {"hexadecimal in lowercase", true, with(hex, 101, "a"), false, 0},
      {"hexadecimal with a pair of zeros", true, with(hex, 200, "00"), false, 0},
      {"hexadecimal with a zero pair across pieces", true, with(hex, 6, "00"), false, 0},
      {"hexadecimal with a \"_\" after whole pairs", true, hex.substr(0, 100) + "_" + hex.substr(100), false, 0},
      {"base64", false, base64, true, 1000 / 57 * 82},
      {"base64 starting as a refusal", false, "SYS" + base64.substr(3), false, 0},
      {"base64 with a short line", false, base64.substr(0, 82 * 3 + 70) + base64.substr(82 * 3 + 76), false, 0},
      {"base64 with a pad early", false, with(base64, 82 * 5 + 10, "="), false, 0},
      {"base64 with CR LF", false, Base64Encode(bytes), false, 0},
      {"base64 with a \"_\"", false, base64.substr(0, 82 * 2) + "_" + base64.substr(82 * 2), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Holding a cipher object makes it a hexadecimal decoder; without one it reads base64.
    TAnswerDecoder decoder(c.cipher ? std::optional<TCrackObj>(TCrackObj()) : std::nullopt);
    EXPECT_TRUE(decoder.ReadsInPlace());
    decoder.Begin(c.text.size());
    bool taken = true;
    // Seven is odd, so pairs get split between pieces. The "00" written at 6 has its first digit
    // at the end of the first piece (0 to 6) and its second at the start of the next, which a
    // check within single pieces would miss. Writing stops at the first refusal.
    for (size_t at = 0; at < c.text.size() && taken; at += 7) taken = decoder.Write(std::string_view(c.text).substr(at, 7));
    // A text whose head may stand for it must not hold what the query looks for in the whole.
    taken = taken && decoder.End();
    EXPECT_EQ(taken, c.taken);
    if (!taken) continue;  // decoded whole instead
    std::string whole = c.text;
    // Base64Decode gets the text as XML parsing would deliver it, with each "&#13;" turned into a
    // real CR, to compare with a decoder that read the references themselves.
    for (size_t at = 0; (at = whole.find("&#13;", at)) != std::string::npos;) whole.replace(at, 5, "\r");
    decoder.packet.Stop();
    EXPECT_EQ(decoder.packet.Buffer(), c.cipher ? CrackDecryptStr(c.text) : Base64Decode(whole));
    EXPECT_EQ(decoder.Remakeable(), c.remakeable);
    // The second length ends at an awkward place: for base64, 1394 / 2 + 1 = 698, which is 42
    // characters into the ninth line. A prefix must therefore be remade to the character, not to
    // the line.
    for (const size_t chars : {c.remakeable, c.remakeable / 2 + 1}) {
      if (chars > c.remakeable) continue;
      // Text already in the string has to survive, as Remake appends to it.
      std::string remade = "kept";
      decoder.Remake(chars, remade);
      EXPECT_EQ(remade, "kept" + c.text.substr(0, chars)) << chars;
    }
  }
}

// A ciphered text is deciphered where it lies in the body, on a thread of the
// decoder's: once the stream has ended (Pause), which a failed transport
// follows by freeing the body at once, nothing of the body is read any more,
// every piece given having been deciphered.
TEST_F(QueryTest, ACipheredDecoderReadsNothingOfTheBodyOnceTheStreamHasEnded) {
  std::string bytes(size_t{3} << 19, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  std::string body = CrackEncryptStr(bytes);  // the text as received, cut short: it has no end
  // Taken now, because body is overwritten further down.
  const std::string deciphered = CrackDecryptStr(body);
  TAnswerDecoder decoder{std::optional<TCrackObj>(TCrackObj())};
  decoder.Begin(body.size());
  constexpr size_t kPiece = size_t{256} << 10;  // as the stream hands on the body's bytes
  // The pieces are views into body, not copies, so body may not change or move until Pause has
  // returned.
  for (size_t at = 0; at < body.size(); at += kPiece)
    ASSERT_TRUE(decoder.Write(std::string_view(body).substr(at, kPiece)));
  decoder.Pause();
  // 'F' is itself a hexadecimal digit, so a late read would not be refused as bad text; it would
  // decipher to other bytes and show up in the comparison.
  std::fill(body.begin(), body.end(), 'F');  // the body's memory used again
  std::string remade;
  decoder.Remake(0, remade);  // waits for the decipher
  // Compared inside EXPECT_TRUE so that a mismatch does not print two buffers of over a megabyte.
  EXPECT_TRUE(decoder.packet.Buffer() == deciphered);
}

// A plain decoder takes the packet made in the body, its rows read there as
// it grows, and the body becomes the packet's buffer; it declines a text that
// is not markup, or that holds a ticket the query would look for, or that is
// not made in the body.
TEST_F(QueryTest, APlainDecoderReadsThePacketInTheBodyAndDeclinesWhatTheQueryWouldReadOtherwise) {
  // The packet is full of "THREAD" and of "_", but never one right after the other, so a search
  // for just one of the two would decline it wrongly. The second case inserts "_1" after the last
  // "THREAD", which makes a real ticket near the end, when most rows have already been read.
  std::vector<std::vector<std::string>> rows(300, {"THREAD", "x_y"});
  const std::string packet = Packet({"A", "B"}, rows);
  const struct {
    const char* name;
    std::string text;
    bool taken;
  } cases[] = {
      {"a packet, a ticket's letters apart", packet, true},
      {"a ticket across pieces", std::string(packet).insert(packet.rfind("THREAD") + 6, "_1"), false},
      {"not markup first", " " + packet, false},
  };
  for (const auto& c : cases) {
    for (const bool in_body : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (in_body ? "" : ", not in the body"));
      TAnswerDecoder decoder{TAnswerDecoder::PlainText{}};
      EXPECT_TRUE(decoder.ReadsInPlace());
      EXPECT_TRUE(decoder.TakesTextInBody());
      // The readers work in this string's own memory, so it must not be reallocated between
      // BeginInBody and Finish or Leave.
      std::string body = c.text + "</r></R>";  // the body past the text, as the stream leaves it
      if (in_body) decoder.BeginInBody(body.data(), body.size());
      else decoder.Begin(body.size());
      // Writing ends at c.text.size(), with the last piece cut to fit, so the closing tags behind
      // the text are never handed over as part of it.
      bool taken = true;
      // Pieces of 2 to 9 characters.
      for (size_t at = 0, n = 2; at < c.text.size() && taken; at += n, n = n % 8 + 2)
        taken = decoder.Write(std::string_view(body).substr(at, std::min(n, c.text.size() - at)));
      taken = taken && decoder.End();
      EXPECT_EQ(taken, c.taken && in_body);
      // Called for a declined text as well, before Leave restores the body.
      decoder.Pause();
      if (!taken) {
        decoder.Leave();  // what the readers changed is put back
        EXPECT_EQ(body, c.text + "</r></R>");
        continue;
      }
      // The readers have been writing into the body, so it can no longer be relied on for the text
      // as received; the first 256 characters come from the decoder.
      EXPECT_EQ(decoder.PlainHead(), c.text.substr(0, 256));
      // Cuts the closing tags off. Shrinking a string keeps its memory where it is, and moving one
      // this long hands the same memory on, which is why the address taken next must still match
      // after Finish.
      body.resize(c.text.size());
      const char* const bytes = body.data();
      packet::Packet loaded = decoder.packet.Finish(std::move(body));
      EXPECT_EQ(loaded.buffer.data(), bytes);  // no copy
      // The cells are compared, not the buffers, since reading a packet changes its buffer.
      EXPECT_EQ(testing::Cells(loaded), testing::Cells(packet::LoadPacket(c.text, true)));
    }
  }
}

TEST_F(QueryTest, ServerErrorsAndFailedCallsLeaveTheDatasetClosedWithoutAMessage) {
  // A good answer is loaded first, so the refusal has an open dataset to close. Both a refusal and
  // a fault set OpenSQL's error before the load step, which is then skipped, and with it the
  // message a failed load would show.
  AnswerQuery(Base64Encode(packet_));
  Run();
  ASSERT_TRUE(dataset_.Active());
  AnswerQuery("SYS: no such table: X");
  Run();
  EXPECT_FALSE(dataset_.Active());
  server_->Fault("D_ExecuteQueryWithNoFielInfo", "broken");
  Run();
  EXPECT_FALSE(dataset_.Active());
  EXPECT_TRUE(host_.messages.empty());
}

// These answers arrive without a fault and fail while being loaded, at three depths: the
// hexadecimal, the markup and a field's value. The value case swaps the 18 characters of
// fieldtype="string" for an integer type, leaving "x" where a number has to be.
TEST_F(QueryTest, BadAnswersAreShownAsError010) {
  struct Case {
    const char* name;
    bool base64;
    std::string answer;
  } cases[] = {
      {"not a packet", true, Base64Encode("<nope")},
      {"bad field value", true, Base64Encode(Packet({"A"}, {{"x"}}).replace(
                                   Packet({"A"}, {{"x"}}).find("fieldtype=\"string\""), 18, "fieldtype=\"i4\""))},
      {"bad hexadecimal", false, "ZZZZ"},
  };
  for (const auto& c : cases) {
    host_.messages.clear();
    client_->AnswerBase64 = c.base64;
    AnswerQuery(c.answer);
    Run();
    // An ASSERT, because the next line reads messages[0].
    ASSERT_EQ(host_.messages.size(), 1u) << c.name;
    EXPECT_TRUE(host_.messages[0].text.starts_with(u"ERROR010:")) << c.name;
    EXPECT_FALSE(dataset_.Active()) << c.name;
  }
}

// A success must clear an old error. A failure gives one text under two marks: substr(4) drops
// "SYS:", and the rest has to follow "ERROR010:" in the message shown.
TEST_F(QueryTest, LoadAnswerGivesTheErrorText) {
  String error = u"stale";
  LoadAnswer(*client_, FromUtf8(Base64Encode(packet_)), &dataset_, error);
  EXPECT_EQ(error, u"");
  LoadAnswer(*client_, FromUtf8(Base64Encode("garbage")), &dataset_, error);
  EXPECT_TRUE(error.starts_with(u"SYS:"));
  EXPECT_EQ(host_.messages.back().text, u"ERROR010:" + error.substr(4));
}

TEST_F(QueryTest, StatusShowsTheLabelFirstAndTheLoadedMessageLast) {
  std::vector<String> status;
  client_->OnStatus = [&](int32_t value, const String& text) {
    EXPECT_EQ(value, 0);
    status.push_back(text);
  };
  int after_calls = 0;
  client_->OnAfterCall = [&](THRWebServiceClient* sender) {
    EXPECT_EQ(sender, client_.get());
    ++after_calls;
  };
  server_->Answer("D_GetCodeLabel", "loading data...");
  // The refusal skips the load but not the end of OpenSQL, so the last status and OnAfterCall
  // still come.
  AnswerQuery("SYS failure");
  Run();
  EXPECT_EQ(status, (std::vector<String>{u"loading data...", u"data loaded success!"}));
  EXPECT_EQ(after_calls, 2);  // the label fetch and the query
  // The label is fetched before the statement is sent, so its request comes first.
  EXPECT_EQ(server_->Requests()[0].Param("FuncCode"), "000136");
}

TEST_F(QueryTest, ThreadedQueryPollsWithTheTicketInsideAnEnvelope) {
  client_->PlainAnswers = true;
  client_->ServerThreads = true;
  // All three flags are needed for the 2011XE5 tag. Encoding the statement clears this one, so the
  // polls, encoded later, carry 2011XE4; the handler tells the two kinds of request apart by that.
  client_->NextQueryThreaded = true;
  int polls = 0;
  server_->Handle("D_ExecuteQueryWithNoFielInfo", [&](const RecordedRequest& r) {
    std::string sql = r.Param("sqlText");
    if (sql.ends_with("2011XE5")) return TestReply{.body = SoapTestServer::Envelope("D_ExecuteQueryWithNoFielInfo", "THREAD_42")};
    EXPECT_EQ(Unpack(sql), "1001%%%%|||THREAD_42");
    EXPECT_TRUE(sql.ends_with("2011XE4"));
    // Polls 1 to 24 answer WAIT, with blanks around it that must be trimmed away, and the 25th
    // brings the packet. That makes 24 waits, each with one sleep and one pump.
    std::string answer = ++polls < 25 ? " WAIT \r\n" : packet_;
    return TestReply{.body = SoapTestServer::Envelope("D_ExecuteQueryWithNoFielInfo", answer)};
  });
  Run();
  ASSERT_TRUE(dataset_.Active());
  EXPECT_EQ(First(), u"张伟");
  std::vector<uint32_t> expected;
  // First 100 to 950 in steps of 50, 18 delays. The next would be 1000 and drops to 500 instead,
  // so the remaining six run from 500 to 750.
  for (uint32_t d = 100; d < 1000; d += 50) expected.push_back(d);
  for (uint32_t d = 500; expected.size() < 24; d += 50) expected.push_back(d);
  EXPECT_EQ(host_.sleeps, expected);
  EXPECT_EQ(host_.pumps, 24);
  // The waiting cursor is set once for the whole wait, not once a poll, and the default one is put
  // back at its end.
  EXPECT_EQ(host_.cursors, (std::vector<int>{-17, 0}));
}

TEST_F(QueryTest, ThreadThatNeverFinishesTimesOut) {
  client_->PlainAnswers = true;
  AnswerQuery("WAIT");
  String error, answer = u"before";
  WaitThreadAnswer(*client_, u"ticket", error, answer);
  EXPECT_EQ(error, u"ERROR:TimeOut");
  // A wait that times out leaves the caller's answer as it was.
  EXPECT_EQ(answer, u"before");
  EXPECT_EQ(server_->RequestCount(), 6000u);
  // The loop sleeps after the last poll too, so there are as many sleeps as requests.
  EXPECT_EQ(host_.sleeps.size(), 6000u);
  EXPECT_EQ(host_.cursors, (std::vector<int>{-17, 0}));
}

TEST_F(QueryTest, LostSessionLogsInAgainAndKeepsTheAnswer) {
  // The new login uses the name and password the client remembers, so they must be set before the
  // query.
  client_->UserName = u"demo";
  client_->Password = u"secret";
  AnswerQuery(Base64Encode(Packet({"MSG"}, {{"  you have NOT login "}})));
  // Logging in also reads the answer options and the title, so those calls need answers as well.
  server_->Answer("Login", "1001");
  server_->Answer("DecryptStr", "0");
  server_->Answer("ExecuteScalar", "");
  Run();
  ASSERT_TRUE(dataset_.Active());
  // The query is not run again: the dataset keeps the server's notice about the lost session.
  EXPECT_EQ(Trim(First()), u"you have NOT login");
  bool logged_in = false;
  for (const auto& r : server_->Requests())
    if (r.operation == "Login") logged_in = r.Param("user") == "demo" && r.Param("pasword") == "secret";
  EXPECT_TRUE(logged_in);
}

TEST_F(QueryTest, NoServerAccessLeavesTheDatasetAlone) {
  AnswerQuery(Base64Encode(packet_));
  Run();
  ASSERT_TRUE(dataset_.Active());
  // From here on nothing may reach the server, which the count of 0 at the end confirms.
  server_->ClearRequests();
  // The connection check now refuses, and OpenSQL returns before it drops the old content, so the
  // earlier records stay.
  client_->Tag = 100;
  Run(u"select 2");
  EXPECT_TRUE(dataset_.Active());
  String value = u"x";
  ExecScalar(*client_, u"select 1", String(), value);
  // ExecScalar differs: it empties value before checking the connection, so no old result is left
  // behind.
  EXPECT_EQ(value, u"");
  client_->Tag = 0;
  THRWebServiceClient never_connected;
  // With an address set, what holds this client back is the missing RIO, for which OpenSQL returns
  // without trying to connect.
  never_connected.WebServiceURL = server_->Address();
  OpenSQL(never_connected, u"select 1", dataset_);
  EXPECT_TRUE(dataset_.Active());
  EXPECT_EQ(server_->RequestCount(), 0u);
}

TEST_F(QueryTest, ScalarOnAClientWithoutAddressShowsTheMessage) {
  THRWebServiceClient client;
  String value = u"x";
  // ExecScalar does not look at RIO first as OpenSQL does, so it gets to the connection check,
  // which tries to connect and shows why it cannot.
  ExecScalar(client, u"select 1", String(), value);
  EXPECT_EQ(value, u"");
  EXPECT_FALSE(client.Connected);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, u"您必须先设置WEBSERVICE的URL地址!");
}

TEST_F(QueryTest, ScalarIsTrimmedAndEnveloped) {
  server_->Answer("ExecuteScalar", "  42 \r\n");
  String value;
  ExecScalar(*client_, u"select count(*) from A01Short", String(), value);
  EXPECT_EQ(value, u"42");
  // The statement goes out in the same envelope as a query's, session number first.
  EXPECT_EQ(Unpack(server_->LastRequest().Param("aCommandText")), "1001%%%%|||select count(*) from A01Short");
}

TEST_F(QueryTest, InflateRefusesBrokenAndOversizedStreams) {
  std::string packed = Compress(std::string(100000, 'x'));
  std::string ok = packed;
  // The argument is both input and output, so a copy is passed and packed stays whole for the
  // cases below.
  InflateAnswer(*client_, ok);
  EXPECT_EQ(ok, std::string(100000, 'x'));
  struct Case {
    const char* name;
    std::string stream;
    const char* limit;
    const char* message;
  } cases[] = {
      {"truncated", packed.substr(0, packed.size() / 2), nullptr, "truncated"},
      {"corrupt", std::string("\x78\x9c\xff\xff\xff\xff", 6), nullptr, "corrupt"},
      {"empty", "", nullptr, "truncated"},
      {"over the cap", packed, "50000", "more than 50000 bytes"},
      {"a cap that is no number", packed, "64k", "HR_INFLATE_LIMIT is not a positive number of bytes: \"64k\""},
      {"a cap of nothing", packed, "0", "HR_INFLATE_LIMIT is not a positive number"},
  };
  for (const auto& c : cases) {
    // Rows without a limit run under the default cap. "64k" is refused outright, not read as 64.
    if (c.limit) setenv("HR_INFLATE_LIMIT", c.limit, 1);
    std::string stream = c.stream;
    try {
      InflateAnswer(*client_, stream);
      ADD_FAILURE() << c.name;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
    // The environment belongs to the whole process, so a limit left set would reach the next row
    // and the tests after this one.
    unsetenv("HR_INFLATE_LIMIT");
  }
}

// Scripts a server that accepts logins. The handlers read the members below at each request, so a
// test changes the server's answers by assigning to them, even between two logins.
class LoginTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ConnectClient();
    server_->Answer("Login", "1001");
    server_->Handle("DecryptStr", [this](const RecordedRequest& r) {
      // Any request other than IS68 is taken for the threads flag.
      return TestReply{.body = SoapTestServer::Envelope("DecryptStr", r.Param("S") == "IS68" ? is68_ : threads_)};
    });
    server_->Handle("ExecuteScalar", [this](const RecordedRequest& r) {
      // The title is asked for by its bare name. The person's name is queried inside an envelope,
      // so it does not match and gets the other answer.
      std::string text = r.Param("aCommandText") == "SOFTTITLE" ? title_ : "张伟";
      return TestReply{.body = SoapTestServer::Envelope("ExecuteScalar", text)};
    });
  }
  std::string is68_ = "0", threads_ = "0", title_;
};

TEST_F(LoginTest, LoginStoresTheSessionFlagsAndTheEncipheredAddress) {
  // The blanks stay in the client's address; they are trimmed off for the stored copy alone, which
  // is why the file is compared with the trimmed text.
  client_->WebServiceURL = u"  " + client_->WebServiceURL + u" ";
  is68_ = "1";
  threads_ = "0";
  EXPECT_EQ(ClientLogin(*client_, u"demo", u"pw"), 1001);
  EXPECT_EQ(client_->UserA0188, 1001);
  EXPECT_EQ(client_->UserName, u"demo");
  // The name is kept twice, in the client and in this global.
  EXPECT_EQ(CurrentUserName, u"demo");
  EXPECT_TRUE(client_->PlainAnswers);
  EXPECT_FALSE(client_->ServerThreads);
  EXPECT_TRUE(client_->AnswerBase64);
  EXPECT_FALSE(client_->ZipAnswers);
  EXPECT_EQ(client_->PersonName, u"张伟");
  std::string cfg = ReadFileBytes(InstallDir + u"WebService.cfg");
  EXPECT_EQ(cfg, CrackEncryptStr(ToUtf8(Trim(client_->WebServiceURL))) + "\r\n");
  // The same address again leaves the file as it is; another one replaces it.
  ClientLogin(*client_, u"demo", u"pw");
  EXPECT_EQ(ReadFileBytes(InstallDir + u"WebService.cfg"), cfg);
  client_->WebServiceURL += u"?again";
  ClientLogin(*client_, u"demo", u"pw");
  EXPECT_EQ(ReadFileBytes(InstallDir + u"WebService.cfg"),
            CrackEncryptStr(ToUtf8(Trim(client_->WebServiceURL))) + "\r\n");
  auto requests = server_->Requests();
  EXPECT_EQ(requests.back().operation, "ExecuteScalar");
  // The name query comes last, as it needs the number Login returned, both in its envelope and in
  // its condition.
  EXPECT_EQ(Unpack(requests.back().Param("aCommandText")), "1001%%%%|||select A0101 from A01Short where A0188=1001");
}

// The flags are "1" exactly: blanks around it or anything else leave them off.
TEST_F(LoginTest, SessionFlagsAnswerToExactlyOne) {
  struct Case {
    std::string is68, threads;
    bool plain, server_threads;
  } cases[] = {
      {"1", "1", true, true}, {"1", "0", true, false}, {"0", "1", false, true},
      {" 1 ", "1 ", false, false}, {"01", "true", false, false},
  };
  // One client logs in for all rows, so a login must also switch flags off: the third row leaves
  // ServerThreads on and the fourth has to clear it.
  for (const auto& c : cases) {
    is68_ = c.is68;
    threads_ = c.threads;
    ClientLogin(*client_, u"demo", u"pw");
    EXPECT_EQ(client_->PlainAnswers, c.plain) << "'" << c.is68 << "'";
    EXPECT_EQ(client_->ServerThreads, c.server_threads) << "'" << c.threads << "'";
  }
}

TEST_F(LoginTest, TitleRules) {
  // An answer that starts with SOFTTITLE after trimming gives the title and version 201204. The
  // mark is then removed wherever it stands and in any case, so the second row keeps two blanks
  // where the inner one was. A lowercase mark at the start does not count: the title then falls
  // back to a default chosen by language, with version 201112.
  struct Case {
    std::string answer;
    int32_t language;
    const char16_t* title;
    int32_t version;
  } cases[] = {
      {"SOFTTITLEOur HR", 1, u"Our HR", 201204},
      {"  SOFTTITLE Our softtitle HR ", 2, u" Our  HR", 201204},
      {"softtitleOur HR", 1, u"岚栖人力资源管理软件", 201112},
      {"", 2, u"Vantrelle Soft Dialog", 201112},
      {"", 0, u"Vantrelle Soft Dialog", 201112},
  };
  for (const auto& c : cases) {
    title_ = c.answer;
    client_->LanguageIndex = c.language;
    ClientLogin(*client_, u"demo", u"pw");
    EXPECT_EQ(AppTitle, c.title) << c.answer;
    EXPECT_EQ(client_->ServerVersion, c.version) << c.answer;
  }
}

TEST_F(LoginTest, LoginWithoutCipherKeysStillLogsIn) {
  // Without keys the address cannot be enciphered, so no file is written; the login still returns
  // its number and the flags are still read.
  unsetenv("HR_CIPHER_KEYS");
  threads_ = "1";
  EXPECT_EQ(ClientLogin(*client_, u"demo", u"pw"), 1001);
  EXPECT_TRUE(client_->ServerThreads);
  EXPECT_FALSE(FileExists(InstallDir + u"WebService.cfg"));
}

TEST_F(LoginTest, RefusedLoginReachesTheCaller) {
  server_->Fault("Login", "no such user");
  EXPECT_THROW(ClientLogin(*client_, u"x", u"y"), std::exception);
  // The name is remembered after the server has accepted the login, so a refused one leaves no
  // trace of it in the client.
  EXPECT_EQ(client_->UserName, u"");
}

}  // namespace
}  // namespace hr::testing
