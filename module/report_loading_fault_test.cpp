// The template cannot be saved because the disk is full. The host sees a
// failure naming the file, the template an earlier load saved stays whole,
// nothing half-written is left in the temporary directory, and the next load
// on a disk with room works.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "client/connection.h"
#include "client/hr_web_service_client.h"
#include "host/report_module.h"
#include "platform/base64/base64.h"
#include "platform/failure/failure.h"
#include "platform/fs/fs.h"
#include "platform/fs/testing/disk_full.h"
#include "platform/soap/testing/soap_test_server.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

std::string ReportAnswer(const std::string& title) {
  const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sheet rows=\"1\" cols=\"1\">"
                               "<cell col=\"0\" row=\"0\">" + title +
                               "</cell><user-string index=\"6\"></user-string></sheet>";
  return Base64Encode(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"RPT_NAME\" fieldtype=\"string\" WIDTH=\"100\"/>"
      "<FIELD attrname=\"CLL_FILE\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/></FIELDS><PARAMS/></METADATA>"
      "<ROWDATA><ROW RPT_NAME=\"Monthly\" CLL_FILE=\"" + Base64Encode(document) + "\"/></ROWDATA></DATAPACKET>");
}

TEST(ReportLoadingFault, FullDiskFailsTheLoadAndKeepsTheEarlierTemplate) {
  // The module keeps the temporary directory of its first use: this one.
  const fs::path temp = fs::temp_directory_path() / ("hr_report_fault_" + std::to_string(::getpid()));
  fs::remove_all(temp);
  fs::create_directories(temp);
  setenv("TMPDIR", temp.c_str(), 1);
  unsetenv("HR_DRIVES");
  setenv("HR_CIPHER_KEYS", "12345,54321,4660", 1);  // test keys only

  SoapTestServer server;
  server.Answer("GetApplicationId", "app");
  server.Answer("GetColor", "clRed");
  server.Answer("GetIsOracle", "false");
  THRWebServiceClient client;
  client.WebServiceURL = server.Address();
  client.AnswerBase64 = true;
  Connect(client, String(), String());
  ASSERT_TRUE(client.Connected);
  host::ReportModule module(host::DefaultModulePath());
  module.SetClient(&client);
  const String path = FromUtf8((temp / "Monthly.cll").string());
  auto templates = [&] {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(temp)) n += e.is_regular_file();
    return n;
  };

  server.Answer("D_ExecuteQueryWithNoFielInfo", ReportAnswer("first"));
  module.SetRptID(7);
  const std::string first = ReadFileBytes(path);
  ASSERT_NE(first.find("first"), std::string::npos);

  server.Answer("D_ExecuteQueryWithNoFielInfo", ReportAnswer("second, a longer title"));
  {
    testing::DiskFull full;
    try {
      module.SetRptID(7);
      ADD_FAILURE() << "the load succeeded on a full disk";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(path), String::npos) << e.what();
    }
  }
  EXPECT_EQ(ReadFileBytes(path), first);
  EXPECT_EQ(templates(), 1u);

  module.SetRptID(7);
  EXPECT_NE(ReadFileBytes(path).find("second"), std::string::npos);
  EXPECT_EQ(module.CellString(1, 1), "second, a longer title");
  EXPECT_EQ(templates(), 1u);
  module.SetClient(nullptr);
  fs::remove_all(temp);
}

}  // namespace
}  // namespace hr
