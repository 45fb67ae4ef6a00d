/*
 * Checks GetLabel through a connected test client. A label is looked up in the language table
 * first and asked of the server only if the table lacks it; the answer then goes into the table
 * and a per-user file. Counting D_GetCodeLabel requests tells the two sources apart.
 */
#include "client/labels.h"

#include <gtest/gtest.h>

#include "client/testing/client_fixture.h"
#include "environment/lang_table.h"
#include "environment/work_dirs.h"
#include "platform/fs/fs.h"

namespace hr::testing {
namespace {

class LabelsTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    // Must precede the connect, which names the language file from it.
    client_->LanguageIndex = 2;
    ConnectClient();
    server_->ClearRequests();
  }
  String Label(const String& code) {
    String text;
    GetLabel(*client_, code, text);
    return text;
  }
  size_t LabelCalls() {
    size_t n = 0;
    for (const auto& r : server_->Requests()) n += r.operation == "D_GetCodeLabel";
    return n;
  }
};

TEST_F(LabelsTest, ServerLabelsAreCachedInThePerUserFile) {
  server_->Answer("D_GetCodeLabel", "loading, please wait");
  EXPECT_EQ(Label(u"000136"), u"loading, please wait");
  EXPECT_EQ(server_->LastRequest().Param("LanguageIndex"), "2");
  EXPECT_EQ(ReadFileBytes(UserDataDir + u"lang_2.txt"), "\xEF\xBB\xBF" "000136,2,loading, please wait,0\r\n");
  // Read back up to its first comma, so the server is not asked again.
  EXPECT_EQ(Label(u"000136"), u"loading");
  EXPECT_EQ(LabelCalls(), 1u);
}

TEST_F(LabelsTest, EmptyAnswerIsStoredAndFound) {
  server_->Answer("D_GetCodeLabel", "");
  EXPECT_EQ(Label(u"X1"), u"");
  // An empty label differs from the code, so GetLabel takes it as found.
  EXPECT_EQ(Label(u"X1"), u"");
  EXPECT_EQ(LabelCalls(), 1u);
}

TEST_F(LabelsTest, AnswerEqualToTheCodeIsAskedEveryTime) {
  server_->Answer("D_GetCodeLabel", "X2");
  EXPECT_EQ(Label(u"X2"), u"X2");
  EXPECT_EQ(Label(u"X2"), u"X2");
  EXPECT_EQ(LabelCalls(), 2u);
  // A label equal to the code looks like a missing one, so it is asked again, yet the table keeps
  // a single row.
  EXPECT_EQ(LangTable->Count(), 1);
}

TEST_F(LabelsTest, DisconnectedClientGetsTheCode) {
  // Tag 100 fails the connection check, so text stays the code.
  client_->Tag = 100;
  EXPECT_EQ(Label(u"000136"), u"000136");
  EXPECT_EQ(server_->RequestCount(), 0u);
  EXPECT_FALSE(LangTable && LangTable->Count() > 0);
}

TEST_F(LabelsTest, WithoutAConnectInThisModuleTheAskingClientNamesTheFile) {
  // As when the host connected the client itself: no current client, no folders.
  CurrentClient = nullptr;
  ClearClientDirs();
  ResetLangTable();
  server_->Answer("D_GetCodeLabel", "hello");
  EXPECT_EQ(Label(u"A"), u"hello");
  EXPECT_FALSE(UserDataDir.empty());
  EXPECT_TRUE(FileExists(UserDataDir + u"lang_2.txt"));
}

}  // namespace
}  // namespace hr::testing
