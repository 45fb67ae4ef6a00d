// Faults on the wire, injected by a loopback server: answers cut off, stalled,
// oversized, truncated or corrupt. Each must end in a clear error, a closed
// dataset and a client that works again once the server behaves.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cipher/crack.h"
#include "client/hr_web_service.h"
#include "client/query.h"
#include "client/testing/client_fixture.h"
#include "platform/base64/base64.h"
#include "platform/http/http.h"
#include "platform/soap/soap.h"
// After the SOAP runtime's header, whose parameter names zlib's typedefs would shadow.
#include <zlib.h>

namespace hr::testing {
namespace {

constexpr char kQuery[] = "D_ExecuteQueryWithNoFielInfo";

class QueryFaultTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ConnectForQueries();
    // Short enough for a test, long enough for a loaded machine.
    client_->RIO->HTTPWebNode()->ReceiveTimeout = 500;
  }
  // The client works again: a good answer loads.
  void ExpectRecovered() {
    server_->Answer(kQuery, Base64Encode(packet_));
    OpenSQL(*client_, u"select 1", dataset_);
    ASSERT_TRUE(dataset_.Active());
    EXPECT_EQ(dataset_.Fields(0).AsString(), u"张伟");
  }

  TClientDataSet dataset_;
  const std::string packet_ = Packet({"NAME"}, {{"张伟"}, {"b"}});
  // Big enough that a cut or a stall falls inside the body.
  const std::string big_answer_ = SoapTestServer::Envelope(kQuery, Base64Encode(Packet({"N"}, std::vector<std::vector<std::string>>(2000, {"some text in every row"}))));
};

TEST_F(QueryFaultTest, BrokenTransfersFailTheCallAndLeaveTheDatasetClosed) {
  struct Case {
    const char* name;
    TestReply reply;
    int64_t max_answer;
    bool timed_out;
    const char* message;
  } cases[] = {
      {"closed in the middle", {.body = big_answer_, .cut_after = big_answer_.size() / 2}, 0, false,
       "the answer ended after"},
      {"headers, then silence",
       {.body = big_answer_, .piece_bytes = 1000, .piece_gap = std::chrono::seconds(30)}, 0, true,
       "receive timeout"},
      {"far over the answer cap", {.body = big_answer_}, 4096, false, "more than the limit of 4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THTTPReqResp* node = client_->RIO->HTTPWebNode();
    const int64_t cap = node->MaxAnswerSize;
    if (c.max_answer) node->MaxAnswerSize = c.max_answer;
    server_->Reply(kQuery, c.reply);
    try {
      client_->Service->D_ExecuteQueryWithNoFielInfo(u"x");
      ADD_FAILURE() << "the call succeeded";
    } catch (const ETransportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(e.TimedOut(), c.timed_out) << e.what();
    }
    // Through the query: nothing shown (the error text stays inside), nothing loaded.
    OpenSQL(*client_, u"select 1", dataset_);
    EXPECT_FALSE(dataset_.Active());
    EXPECT_TRUE(host_.messages.empty());
    node->MaxAnswerSize = cap;
    ExpectRecovered();
  }
}

// A ciphered answer of megabytes is deciphered as it arrives, slower than the
// wire, so the transport waits for the decipher on the way: cut off or stalled
// while it does, the call fails as any other (a stall is still a stall of the
// server's, however long the waits before it) and the client works on.
TEST_F(QueryFaultTest, ACipheredAnswerBrokenWhileTheDecipherHoldsTheTransportBackFailsTheCall) {
  const std::string packet = Packet({"N"}, std::vector<std::vector<std::string>>(100000, {"some text in every row"}));
  const std::string answer = SoapTestServer::Envelope(kQuery, CrackEncryptStr(packet));
  ASSERT_GT(answer.size(), size_t{6} << 20);
  const size_t late = answer.size() / 4 * 3;
  const struct {
    const char* name;
    TestReply reply;
    bool timed_out;
    const char* message;
  } cases[] = {
      {"closed late", {.body = answer, .cut_after = late}, false, "the answer ended after"},
      {"silent late", {.body = answer, .piece_bytes = late, .piece_gap = std::chrono::seconds(30)}, true,
       "the answer stopped arriving"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client_->AnswerBase64 = false;
    server_->Reply(kQuery, c.reply);
    OpenSQL(*client_, u"select 1", dataset_);
    EXPECT_FALSE(dataset_.Active());
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_NE(ToUtf8(client_->LastFailure.text).find(c.message), std::string::npos) << ToUtf8(client_->LastFailure.text);
    client_->AnswerBase64 = true;
    ExpectRecovered();
  }
}

TEST_F(QueryFaultTest, BrokenPacketsAreShownAsError010) {
  const std::string packet = Packet({"N"}, std::vector<std::vector<std::string>>(100, {"x"}));
  // 64 MiB of zeros: a stream of some 64 KiB that the cap must stop early.
  const std::string bomb = Compress(std::string(size_t{64} << 20, '\0'));
  struct Case {
    const char* name;
    bool zip;
    std::string answer;
    const char* message;
  } cases[] = {
      {"truncated packet", false, Base64Encode(packet.substr(0, packet.size() / 2)), "Malformed data packet"},
      {"corrupt zlib stream", true, Base64Encode(Compress(packet).replace(10, 8, "\xff\xff\xff\xff\x00\x00\x00\x00", 8)),
       "corrupt"},
      {"truncated zlib stream", true, Base64Encode(Compress(packet).substr(0, 20)), "truncated"},
      {"inflates far beyond the cap", true, Base64Encode(bomb), "more than 1048576 bytes"},
  };
  setenv("HR_INFLATE_LIMIT", "1048576", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.messages.clear();
    client_->ZipAnswers = c.zip;
    server_->Answer(kQuery, c.answer);
    OpenSQL(*client_, u"select 1", dataset_);
    ASSERT_EQ(host_.messages.size(), 1u);
    const String& shown = host_.messages[0].text;
    EXPECT_TRUE(shown.starts_with(u"ERROR010:")) << ToUtf8(shown);
    EXPECT_NE(ToUtf8(shown).find(c.message), std::string::npos) << ToUtf8(shown);
    EXPECT_FALSE(dataset_.Active());
    client_->ZipAnswers = false;
    host_.messages.clear();
    ExpectRecovered();
    EXPECT_TRUE(host_.messages.empty());
  }
  unsetenv("HR_INFLATE_LIMIT");
}

// Without HR_INFLATE_LIMIT a 32-bit process (the Windows build) stops at
// 256 MiB, room it can always find: a bomb that would inflate beyond it fails
// the query with the cap's message and the client works on. (The 1 GiB of a
// 64-bit process is too much memory for a test.)
TEST_F(QueryFaultTest, ABombStopsAtTheDefaultCapOfA32BitProcess) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "the default cap of a 64-bit process is 1 GiB";
  unsetenv("HR_INFLATE_LIMIT");
  ASSERT_EQ(MaxInflatedAnswer(), int64_t{256} << 20);
  // Nothing stalls here, and a quarter of a gigabyte inflated under Wine on a
  // loaded machine can hold up the next answer for longer than the stall tests'
  // half second.
  client_->RIO->HTTPWebNode()->ReceiveTimeout = 30000;
  client_->ZipAnswers = true;
  server_->Answer(kQuery, Base64Encode(CompressedZeros(size_t{272} << 20)));
  OpenSQL(*client_, u"select 1", dataset_);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_NE(ToUtf8(host_.messages[0].text).find("inflates to more than 268435456 bytes"), std::string::npos)
      << ToUtf8(host_.messages[0].text);
  EXPECT_FALSE(dataset_.Active());
  client_->ZipAnswers = false;
  host_.messages.clear();
  ExpectRecovered();
}

}  // namespace
}  // namespace hr::testing
