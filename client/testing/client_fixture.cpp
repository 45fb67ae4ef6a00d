/*
 * Builds the surroundings of a client test and the payloads its server can answer with. SetUp
 * redirects the temporary folder, resets shared state and installs the fake host before it makes
 * the server and a client pointed at it. ConnectForQueries builds on ConnectClient, which
 * registers the answers before connecting. The environment and the host services belong to the
 * whole process, so two of these tests cannot overlap inside one.
 */
#include "client/testing/client_fixture.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "client/connection.h"
#include "environment/lang_table.h"
#include "environment/work_dirs.h"
#include "platform/base64/base64.h"

namespace hr::testing {

std::string Compress(std::string_view bytes) {
  // Goes in as the buffer's capacity, here zlib's worst case, and comes back as the length
  // written, to which the text is then cut.
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9);
  out.resize(size);
  return out;
}

std::string CompressedZeros(size_t count) {
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflateInit failed");
  const std::string zeros(size_t{1} << 20, '\0');
  std::string out;
  char piece[1 << 16];
  int flush = Z_NO_FLUSH;
  // The last block carries Z_FINISH: 2.5 MiB goes in as 1, 1 and 0.5 MiB. A count of 0 still makes
  // one pass, which yields a valid empty stream.
  while (flush != Z_FINISH) {
    const size_t n = std::min(count, zeros.size());
    count -= n;
    flush = count ? Z_NO_FLUSH : Z_FINISH;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(n);
    // A completely filled piece may mean that more output is waiting, so deflate runs again until
    // it leaves room.
    do {
      z.next_out = reinterpret_cast<Bytef*>(piece);
      z.avail_out = sizeof(piece);
      deflate(&z, flush);
      out.append(piece, sizeof(piece) - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

std::string Packet(const std::vector<std::string>& fields, const std::vector<std::vector<std::string>>& rows) {
  std::string p = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  for (const auto& f : fields) p += "<FIELD attrname=\"" + f + "\" fieldtype=\"string\" WIDTH=\"100\"/>";
  p += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  for (const auto& row : rows) {
    p += "<ROW";
    // Values pair with fields by position, so a row may be shorter than fields but not longer.
    // Text is inserted as given and must already be valid in an XML attribute.
    for (size_t i = 0; i < row.size(); ++i) p += " " + fields[i] + "=\"" + row[i] + "\"";
    p += "/>";
  }
  return p + "</ROWDATA></DATAPACKET>";
}

namespace {
// TMP as it was before the test.
std::optional<std::string> saved_tmp;
}  // namespace

void ClientTest::SetUp() {
  // Worked out before TMPDIR and TMP are redirected, or the folder would be nested in itself.
  dir_ = std::filesystem::temp_directory_path() /
         ("hr_client_" + std::to_string(::getpid()) + "_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  setenv("TMPDIR", dir_.string().c_str(), 1);  // the temporary folder on Linux
  const char* tmp = std::getenv("TMP");            // and on Windows
  saved_tmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
  setenv("TMP", dir_.string().c_str(), 1);
  unsetenv("HR_DRIVES");
  setenv("HR_CIPHER_KEYS", "12345,54321,4660", 1);  // test keys only
  ClearClientDirs();
  ResetLangTable();
  CurrentClient = nullptr;
  previous_host_ = SetHostServices(&host_);
  server_ = std::make_unique<SoapTestServer>();
  client_ = std::make_unique<THRWebServiceClient>();
  client_->WebServiceURL = server_->Address();
}

void ClientTest::TearDown() {
  // The client goes first, while its server and the fake host still exist.
  client_.reset();
  server_.reset();
  SetHostServices(previous_host_);
  ClearClientDirs();
  ResetLangTable();
  CurrentClient = nullptr;
  unsetenv("HR_CIPHER_KEYS");
  unsetenv("TMPDIR");
  if (saved_tmp)
    setenv("TMP", saved_tmp->c_str(), 1);
  else
    unsetenv("TMP");
  std::filesystem::remove_all(dir_);
}

void ClientTest::AnswerConnect() {
  server_->Answer("GetApplicationId", "app-1");
  server_->Handle("GetColor", [](const RecordedRequest& r) {
    return TestReply{.body = SoapTestServer::Envelope("GetColor", r.Param("Code") == "0" ? "clRed" : "$00FF8000")};
  });
  server_->Answer("GetIsOracle", "false");
}

void ClientTest::ConnectClient() {
  AnswerConnect();
  Connect(*client_, String(), String());
  ASSERT_TRUE(client_->Connected);
}

void ClientTest::ConnectForQueries() {
  ConnectClient();
  client_->UserA0188 = 1001;
  client_->AnswerBase64 = true;
}

std::string ClientTest::Unpack(const std::string& envelope) {
  // Drops the seven-character mode tag, which is not part of the base64 text.
  return Base64Decode(std::string_view(envelope).substr(0, envelope.size() - 7));
}

}  // namespace hr::testing
