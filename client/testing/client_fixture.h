// A client talking to a loopback SOAP test server, with the host's services
// replaced by a recording fake and the work folders under a temporary folder
// of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/hr_web_service_client.h"
#include "platform/host/host.h"
#include "platform/soap/testing/soap_test_server.h"

namespace hr::testing {

struct MessageBoxCall {
  String text;
  String caption;
  MsgIcon icon;
};

// Records message boxes, cursor changes, pumps and sleeps; never sleeps.
class FakeHost : public HostServices {
 public:
  int MessageBox(const String& text, const String& caption, MsgIcon icon) override {
    messages.push_back({text, caption, icon});
    return 1;
  }
  void ProcessMessages() override { ++pumps; }
  void SetCursor(int cursor) override { cursors.push_back(cursor); }
  int Cursor() const override { return cursors.empty() ? 0 : cursors.back(); }
  void Sleep(uint32_t ms) override { sleeps.push_back(ms); }
  LocalDateTime Now() override { return {2026, 12, 22, 9, 4, 7, 8}; }

  std::vector<MessageBoxCall> messages;
  std::vector<int> cursors;
  std::vector<uint32_t> sleeps;
  int pumps = 0;
};

// bytes as a zlib stream.
std::string Compress(std::string_view bytes);
// count zero bytes as a zlib stream, compressed piece by piece, so that the
// zeros are never held whole (a bomb bigger than the test could hold).
std::string CompressedZeros(size_t count);

// A data packet of one string field per name, with the rows given.
std::string Packet(const std::vector<std::string>& fields, const std::vector<std::vector<std::string>>& rows);

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Answers the calls every connect makes.
  void AnswerConnect();
  // Connects the client to the server and checks that it worked.
  void ConnectClient();
  // Connected, logged in as session 1001, with base64 answers: ready for queries.
  void ConnectForQueries();
  // The statement inside an envelope the client sent ("session%%%%|||sql").
  static std::string Unpack(const std::string& envelope);

  std::filesystem::path dir_;
  FakeHost host_;
  HostServices* previous_host_ = nullptr;
  std::unique_ptr<SoapTestServer> server_;
  std::unique_ptr<THRWebServiceClient> client_;
};

}  // namespace hr::testing
