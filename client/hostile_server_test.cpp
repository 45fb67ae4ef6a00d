// A hostile server against the client: what it sends, and what must never
// come out of the client where a user or another program sees it (traces,
// the lines message boxes become, the cause kept for the host).
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "client/connection.h"
#include "client/labels.h"
#include "client/query.h"
#include "client/testing/client_fixture.h"
#include "environment/lang_table.h"
#include "environment/work_dirs.h"
#include "platform/fs/fs.h"
#include "platform/host/message_line.h"
#include "platform/http/http.h"

namespace hr::testing {
namespace {

constexpr char kQuery[] = "D_ExecuteQueryWithNoFielInfo";

class HostileServerTest : public ClientTest {
 protected:
  void TearDown() override {
    SetHttpTrace(nullptr);
    SetClearTextPasswordHandler(nullptr);
    ClientTest::TearDown();
  }
  // Every exchange from now on, as the trace writes it.
  void Trace() {
    auto trace = std::make_shared<HttpTrace>();
    trace->write = [this](std::string_view text) {
      std::lock_guard lock(mutex_);
      traced_ += text;
    };
    trace->masked_elements = {"pasword"};
    SetHttpTrace(trace);
  }
  std::string Traced() {
    std::lock_guard lock(mutex_);
    return traced_;
  }
  // The address of the server with user information in i
  String AddressWithPassword() const {
    return FromUtf8("http://admin:secret@127.0.0.1:" + std::to_string(server_->Port()) + SoapTestServer::kPath);
  }

  std::mutex mutex_;
  std::string traced_;
};

TEST_F(HostileServerTest, WhatReachesTheUserHoldsNoSecretAndNoRawControl) {
  struct Case {
    const char* name;
    // Sets the server up and runs the client against it; answers what the
    // user would see.
    std::function<std::string()> run;
    std::vector<std::string> never;
    std::vector<std::string> always;
  };
  const Case cases[] = {
      {"a password in the service URL, traced",
       [this] {
         Trace();
         client_->WebServiceURL = AddressWithPassword();
         ConnectClient();
         server_->Fault(kQuery, "see " + ToUtf8(AddressWithPassword()));
         TClientDataSet dataset;
         OpenSQL(*client_, u"select 1", dataset);
         return Traced();
       },
       {"secret"},
       {"http://***@127.0.0.1"}},
      {"terminal escapes and line breaks in a fault string, shown as a line",
       [this] {
         ConnectForQueries();
         server_->Fault(kQuery, "bad\x1b]0;owned\x07\x1b[2J\r\nforged\xC2\x9B" "2J");
         TClientDataSet dataset;
         OpenSQL(*client_, u"select 1", dataset);
         // The cause is kept as the server sent it; its line is made safe.
         EXPECT_NE(client_->LastFailure.text.find(u"\x1b]0;owned"), String::npos);
         return MessageBoxLine(client_->LastFailure.text, u"HR");
       },
       {"\x1b", "\x07", "\r", "\n", "\xC2\x9B"},
       {"HR: bad\\x1b]0;owned\\x07\\x1b[2J  forged\\u009b2J"}},
      {"a label with a line break and a line of its own for another code",
       [this] {
         ConnectClient();
         const std::string language = std::to_string(client_->LanguageIndex);
         server_->Answer("D_GetCodeLabel", "loading\r\n000999," + language + ",forged,0");
         String label;
         GetLabel(*client_, u"000136", label);
         // The caller has the server's text; the language file does not take it.
         EXPECT_EQ(label, FromUtf8("loading\r\n000999," + language + ",forged,0"));
         String later;
         GetLangText(u"000999", FromUtf8(language), later);
         const String file = UserDataDir + LangFileName(client_->LanguageIndex);
         return (FileExists(file) ? ReadFileBytes(file) : std::string()) + "|000999 reads " + ToUtf8(later);
       },
       {"forged", "loading"},
       {"|000999 reads 000999"}},
      {"a Basic challenge over plain http",
       [this] {
         Trace();
         std::string warned;
         SetClearTextPasswordHandler([&warned] { warned += "told;"; });
         AnswerConnect();
         Connect(*client_, u"web", u"s3cret");
         server_->Handle(kQuery, [](const RecordedRequest& r) {
           if (r.Header("Authorization").empty())
             return TestReply{.status = 401, .headers = {{"WWW-Authenticate", "Basic realm=\"hr\""}}};
           return TestReply{.status = 500, .body = SoapTestServer::FaultEnvelope("no such table")};
         });
         TClientDataSet dataset;
         OpenSQL(*client_, u"select 1", dataset);
         return warned + Traced();
       },
       {"s3cret", "d2ViOnMzY3JldA"},
       {"told;", "Authorization: ***"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = c.run();
    for (const std::string& bad : c.never) EXPECT_EQ(shown.find(bad), std::string::npos) << shown;
    for (const std::string& good : c.always) EXPECT_NE(shown.find(good), std::string::npos) << shown;
    SetHttpTrace(nullptr);
  }
}

}  // namespace
}  // namespace hr::testing
