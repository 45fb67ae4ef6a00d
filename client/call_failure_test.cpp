// The cause a failed Connect or OpenSQL keeps for the host: set by each kind of
// failure, cleared by the next call, while the calls themselves behave as
// before (closed dataset, no message for refusals and failed calls).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "cipher/crack.h"
#include "client/connection.h"
#include "client/query.h"
#include "client/testing/client_fixture.h"
#include "platform/base64/base64.h"
#include "platform/soap/soap.h"

namespace hr::testing {
namespace {

constexpr char kQuery[] = "D_ExecuteQueryWithNoFielInfo";

class CallFailureTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ConnectForQueries();
  }
  // Runs a query that succeeds, which must wipe the failure left by the one before. The answer
  // flags are reset first, since a case may have switched to cipher text. ASSERT_TRUE leaves only
  // this helper when it fails, so the caller's loop carries on.
  void ExpectCleared() {
    client_->AnswerBase64 = true;
    client_->ZipAnswers = false;
    server_->Answer(kQuery, Base64Encode(packet_));
    OpenSQL(*client_, u"select 1", dataset_);
    ASSERT_TRUE(dataset_.Active());
    EXPECT_EQ(client_->LastFailure.kind, TCallFailure::kNone);
    EXPECT_TRUE(client_->LastFailure.text.empty());
  }

  TClientDataSet dataset_;
  const std::string packet_ = Packet({"NAME"}, {{"a"}});
};

// Each case scripts one reply to the query, runs it, compares the recorded failure and then calls
// ExpectCleared, so no case inherits the failure or the flags of the one before.
TEST_F(CallFailureTest, EachFailedQueryKeepsItsCauseUntilTheNextCall) {
  struct Case {
    const char* name;
    TestReply reply;
    bool cipher;  // the client deciphers instead of decoding base64
    TCallFailure::Kind kind;
    // Matched as a substring, so a case may give just part of the message.
    const char* text;
    TCallFailure::Hint hint;
    int http_status;
    bool shown;  // an ERROR010 message box, as the load path shows
  };
  const auto answer = [](const std::string& text) { return TestReply{.body = SoapTestServer::Envelope(kQuery, text)}; };
  const std::string packet = packet_;
  const std::string lost = Packet({"MESSAGE"}, {{"You have not Login"}});
  // The broken packet is cut to 40 characters before it is encoded, so it still decodes and starts
  // like a packet: its shape is the expected one and there is no hint. The four cases after it
  // each send a whole packet in a wrapping the flags do not call for, so the hint names what was
  // found.
  const Case cases[] = {
      {"refused statement", answer("SYS: near \"selec\": syntax error"), false, TCallFailure::kRefused,
       "near \"selec\": syntax error", TCallFailure::kNoHint, 0, false},
      {"SOAP fault", {.status = 500, .body = SoapTestServer::FaultEnvelope("the query failed")}, false,
       TCallFailure::kFault, "the query failed", TCallFailure::kNoHint, 0, false},
      {"HTTP status", {.status = 404, .body = "gone", .content_type = "text/plain"}, false, TCallFailure::kHttpStatus,
       "HTTP error 404", TCallFailure::kNoHint, 404, false},
      {"stalled answer", {.body = answer("x").body, .delay = std::chrono::seconds(5)}, false, TCallFailure::kTimedOut,
       "receive timeout", TCallFailure::kNoHint, 0, false},
      {"not SOAP", {.body = "<html/>", .content_type = "text/html"}, false, TCallFailure::kCall, "", TCallFailure::kNoHint,
       0, false},
      {"broken packet", answer(Base64Encode(packet.substr(0, 40))), false, TCallFailure::kBadAnswer,
       "Malformed data packet", TCallFailure::kNoHint, 0, true},
      {"ciphered, read as base64", answer(CrackEncryptStr(packet)), false, TCallFailure::kBadAnswer, "",
       TCallFailure::kLooksCiphered, 0, true},
      {"base64, deciphered", answer(Base64Encode(packet)), true, TCallFailure::kBadAnswer, "",
       TCallFailure::kLooksBase64, 0, true},
      {"compressed, not asked for", answer(Base64Encode(Compress(packet))), false, TCallFailure::kBadAnswer, "",
       TCallFailure::kLooksCompressed, 0, true},
      {"unwrapped, read as base64", answer(packet), false, TCallFailure::kBadAnswer, "", TCallFailure::kLooksUnwrapped,
       0, true},
      {"session lost", answer(Base64Encode(lost)), false, TCallFailure::kNotLoggedIn, "You have not Login",
       TCallFailure::kNoHint, 0, false},
  };
  server_->Answer("Login", "1001");
  server_->Answer("DecryptStr", "0");
  server_->Answer("ExecuteScalar", "");
  // Set directly on the node, since SetUp has already connected and CallTimeout is applied only by
  // Connect. The stalled case delays its answer by five seconds to run past this limit.
  client_->RIO->HTTPWebNode()->ReceiveTimeout = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.messages.clear();
    client_->AnswerBase64 = !c.cipher;
    server_->Reply(kQuery, c.reply);
    OpenSQL(*client_, u"select 1", dataset_);
    const TCallFailure& f = client_->LastFailure;
    EXPECT_EQ(f.kind, c.kind) << ToUtf8(f.text);
    EXPECT_NE(ToUtf8(f.text).find(c.text), std::string::npos) << ToUtf8(f.text);
    EXPECT_EQ(f.hint, c.hint);
    EXPECT_EQ(f.http_status, c.http_status);
    // What the system's callers see is unchanged.
    EXPECT_EQ(host_.messages.size(), c.shown ? 1u : 0u);
    // A lost session arrives as a well-formed packet with a MESSAGE column, so the dataset opens
    // even though a failure is recorded; every other case leaves it closed.
    EXPECT_EQ(dataset_.Active(), c.kind == TCallFailure::kNotLoggedIn);
    ExpectCleared();
  }
}

// The first call answers with a thread name and later ones with a refusal, so the refusal reaches
// the client by polling. Loading that text then fails as well, and the load error must not replace
// kRefused.
TEST_F(CallFailureTest, ARefusalFromAThreadIsKeptOverTheFailedLoadOfIt) {
  client_->PlainAnswers = true;
  client_->ServerThreads = true;
  client_->NextQueryThreaded = true;
  // The handler shares ownership of the counter, which therefore lives as long as the handler
  // does; it is atomic so that calls can be counted on a thread other than the test's.
  auto calls = std::make_shared<std::atomic<int>>(0);
  server_->Handle(kQuery, [calls](const RecordedRequest&) {
    return TestReply{.body = SoapTestServer::Envelope(kQuery, ++*calls == 1 ? "THREAD_7" : "SYS: interrupted")};
  });
  OpenSQL(*client_, u"select 1", dataset_);
  // The polled refusal is loaded as a packet and fails there, as before.
  EXPECT_FALSE(dataset_.Active());
  EXPECT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(client_->LastFailure.kind, TCallFailure::kRefused);
  EXPECT_EQ(client_->LastFailure.text, u"interrupted");
}

TEST_F(CallFailureTest, CipherKeysThatDoNotDecipherAreNamed) {
  client_->AnswerBase64 = false;
  // The cipher text has to be made before the keys are changed, so that it matches the ones put
  // back below.
  server_->Answer(kQuery, CrackEncryptStr(packet_));
  setenv("HR_CIPHER_KEYS", "1,2,3", 1);
  OpenSQL(*client_, u"select 1", dataset_);
  // Put back before the second query, which must decipher the same answer; the environment belongs
  // to the whole process, so later tests would see the wrong keys too.
  setenv("HR_CIPHER_KEYS", "12345,54321,4660", 1);
  EXPECT_EQ(client_->LastFailure.kind, TCallFailure::kBadAnswer);
  EXPECT_EQ(client_->LastFailure.hint, TCallFailure::kKeysDoNotDecipher);
  // With the service's keys the same answer loads.
  OpenSQL(*client_, u"select 1", dataset_);
  EXPECT_TRUE(dataset_.Active());
  EXPECT_EQ(client_->LastFailure.kind, TCallFailure::kNone);
}

TEST_F(CallFailureTest, ConnectKeepsTheTransportsReasonAndStaysSilent) {
  struct Case {
    const char* name;
    String url;
    TCallFailure::Kind kind;
    const char* text;
  } cases[] = {
      {"refused", u"http://127.0.0.1:1/x", TCallFailure::kTransport, "connect"},
      {"no address", u"", TCallFailure::kNoAddress, "no service address"},
      {"not found", server_->Address(), TCallFailure::kHttpStatus, "HTTP error 404: Not Found"},
  };
  server_->Reply("GetApplicationId", {.status = 404, .body = "no such service", .content_type = "text/plain"});
  // The case without an address shows its message twice, once from Connect and once when OpenSQL
  // connects again, which makes the two messages counted below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_->WebServiceURL = c.url;
    Connect(*client_, String(), String());
    EXPECT_FALSE(client_->Connected);
    EXPECT_EQ(client_->LastFailure.kind, c.kind) << ToUtf8(client_->LastFailure.text);
    EXPECT_NE(ToUtf8(client_->LastFailure.text).find(c.text), std::string::npos) << ToUtf8(client_->LastFailure.text);
    // An OpenSQL through the failed client connects again on demand and keeps that cause.
    OpenSQL(*client_, u"select 1", dataset_);
    EXPECT_EQ(client_->LastFailure.kind, c.kind);
  }
  // Only a missing address is shown, as before.
  EXPECT_EQ(host_.messages.size(), 2u);
  // The last case left WebServiceURL at the test server, so the client can connect once the
  // replies are scripted. Tag 100 makes CheckConnected refuse before it tries to connect, which
  // ends in kNoAccess; the explicit Connect then clears that failure.
  AnswerConnect();
  client_->Tag = 100;
  OpenSQL(*client_, u"select 1", dataset_);
  EXPECT_EQ(client_->LastFailure.kind, TCallFailure::kNoAccess);
  client_->Tag = 0;
  Connect(*client_, String(), String());
  EXPECT_TRUE(client_->Connected);
  EXPECT_EQ(client_->LastFailure.kind, TCallFailure::kNone);
}

TEST_F(CallFailureTest, CallTimeoutBoundsEveryPhaseFromConnectOn) {
  // Set before Connect, which copies it into the HTTP node of the binding it builds. The earlier
  // node is discarded with its own timeouts, so the node is fetched only afterwards.
  client_->CallTimeout = 200;
  Connect(*client_, String(), String());
  const THTTPReqResp* node = client_->RIO->HTTPWebNode();
  EXPECT_EQ(node->ConnectTimeout, 200);
  EXPECT_EQ(node->SendTimeout, 200);
  EXPECT_EQ(node->ReceiveTimeout, 200);
  server_->Reply(kQuery, {.body = SoapTestServer::Envelope(kQuery, "x"), .delay = std::chrono::seconds(5)});
  OpenSQL(*client_, u"select 1", dataset_);
  EXPECT_EQ(client_->LastFailure.kind, TCallFailure::kTimedOut);
}

}  // namespace
}  // namespace hr::testing
