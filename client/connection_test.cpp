#include "client/connection.h"

#include <gtest/gtest.h>

#include "client/hr_web_service.h"
#include "client/testing/client_fixture.h"
#include "environment/work_dirs.h"
#include "platform/soap/soap.h"

namespace hr::testing {
namespace {

using ConnectionTest = ClientTest;

TEST_F(ConnectionTest, ConnectBindsProvesAndReadsTheServerSettings) {
  AnswerConnect();
  Connect(*client_, u"web-user", u"web-pass");
  ASSERT_TRUE(client_->Connected);
  EXPECT_EQ(client_->ApplicationId, u"app-1");
  EXPECT_EQ(client_->ServerColor0, 0x0000FF);
  EXPECT_EQ(client_->ServerColor1, 0x00FF8000);
  EXPECT_FALSE(client_->IsOracle);
  EXPECT_EQ(CurrentClient, client_.get());
  EXPECT_EQ(client_->RIO->HTTPWebNode()->UserName, u"web-user");
  EXPECT_EQ(client_->RIO->HTTPWebNode()->Password, u"web-pass");
  EXPECT_TRUE(client_->RIO->HTTPWebNode()->UseUTF8InHeader);
  EXPECT_EQ(client_->ServiceAddress, UpperCase(client_->WebServiceURL));
  EXPECT_FALSE(InstallDir.empty());
  EXPECT_TRUE(host_.messages.empty());
  std::vector<std::string> calls;
  for (const auto& r : server_->Requests()) calls.push_back(r.operation);
  EXPECT_EQ(calls, (std::vector<std::string>{"GetApplicationId", "GetColor", "GetColor", "GetIsOracle"}));
}

TEST_F(ConnectionTest, EachConnectLeavesOneNewlyNamedTransport) {
  ConnectClient();
  String first = client_->RIO->HTTPWebNode()->Name;
  auto old_service = client_->Service;
  ConnectClient();
  EXPECT_EQ(client_->ComponentCount(), 1);
  String second = client_->RIO->HTTPWebNode()->Name;
  EXPECT_TRUE(first.starts_with(u"HTTPWebNode_"));
  EXPECT_NE(first, second);
  // The old binding's transport is gone: a call through it fails cleanly.
  EXPECT_NE(old_service, client_->Service);
  EXPECT_THROW(old_service->GetApplicationId(), std::exception);
}

TEST_F(ConnectionTest, ProgressEventsReachTheTransport) {
  int64_t received = 0;
  client_->OnReceivingData = [&](int64_t so_far, int64_t) { received = so_far; };
  ConnectClient();
  ASSERT_TRUE(client_->RIO->HTTPWebNode()->OnReceivingData);
  EXPECT_FALSE(client_->RIO->HTTPWebNode()->OnPostingData);
  client_->Service->GetApplicationId();
  EXPECT_GT(received, 0);
}

TEST_F(ConnectionTest, ColourAnswersThatAreNoColourLeaveTheirColour) {
  struct Case {
    const char* first;
    const char* second;
    TColor color0, color1;
  } cases[] = {
      {"clRed", "255", 0x0000FF, 255},
      {"garbage", "clBlue", 7, 8},      // the first failure ends the reading
      {"$10", "not a colour", 16, 8},
      {"0x20", "-1", 32, -1},
  };
  for (const auto& c : cases) {
    server_->Answer("GetApplicationId", "app");
    server_->Answer("GetIsOracle", "true");
    server_->Handle("GetColor", [&](const RecordedRequest& r) {
      return TestReply{.body = SoapTestServer::Envelope("GetColor", r.Param("Code") == "0" ? c.first : c.second)};
    });
    client_->ServerColor0 = 7;
    client_->ServerColor1 = 8;
    Connect(*client_, String(), String());
    EXPECT_TRUE(client_->Connected);
    EXPECT_TRUE(client_->IsOracle);
    EXPECT_EQ(client_->ServerColor0, c.color0) << c.first;
    EXPECT_EQ(client_->ServerColor1, c.color1) << c.second;
  }
}

TEST_F(ConnectionTest, MissingAddressIsShownAndLeavesTheClientDisconnected) {
  client_->WebServiceURL.clear();
  EXPECT_FALSE(CheckConnected(*client_));
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, u"您必须先设置WEBSERVICE的URL地址!");
  EXPECT_EQ(host_.messages[0].caption, u"提示");
  EXPECT_EQ(host_.messages[0].icon, MsgIcon::Error);
  EXPECT_FALSE(client_->Service);
  EXPECT_EQ(server_->RequestCount(), 0u);
}

TEST_F(ConnectionTest, UnreachableServerOrRefusedFirstCallGivesNoMessage) {
  server_->Fault("GetApplicationId", "no");
  EXPECT_FALSE(CheckConnected(*client_));
  client_->WebServiceURL = u"http://127.0.0.1:1/HRWebApp1/NoLogin/HRWebService.asmx";
  EXPECT_FALSE(CheckConnected(*client_));
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(CurrentClient, nullptr);
}

TEST_F(ConnectionTest, Tag100IsNeverConnected) {
  AnswerConnect();
  client_->Tag = 100;
  EXPECT_FALSE(CheckConnected(*client_));
  client_->Connected = true;
  EXPECT_FALSE(CheckConnected(*client_));
  EXPECT_EQ(server_->RequestCount(), 0u);
}

TEST_F(ConnectionTest, DatabaseKindFailureReachesTheCaller) {
  AnswerConnect();
  server_->Fault("GetIsOracle", "database is down");
  try {
    Connect(*client_, String(), String());
    FAIL() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("database is down"), std::string::npos);
  }
  EXPECT_TRUE(client_->Connected);
}

TEST(Colors, NamesAndNumbers) {
  struct Case {
    const char16_t* text;
    bool ok;
    TColor color;
  } cases[] = {
      {u"clRed", true, 0x0000FF},     {u"CLRED", true, 0x0000FF},    {u"clBtnFace", true, static_cast<TColor>(0xFF00000F)},
      {u"$00FF8000", true, 0xFF8000}, {u"0x1F", true, 0x1F},          {u"-5", true, -5},
      {u"12345", true, 12345},        {u"$FFFFFFFF", true, -1},       {u"", false, 0},
      {u"red", false, 0},             {u"12a", false, 0},             {u"99999999999", false, 0},
  };
  for (const auto& c : cases) {
    TColor color = 0;
    EXPECT_EQ(IdentToColor(c.text, color), c.ok) << ToUtf8(c.text);
    if (c.ok) {
      EXPECT_EQ(color, c.color) << ToUtf8(c.text);
    }
  }
}

}  // namespace
}  // namespace hr::testing
