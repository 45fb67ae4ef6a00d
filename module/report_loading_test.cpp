// Report loading through the built module, as a host drives it: a client of
// the host's own connected to a loopback service that holds RPT_MANAGER rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "client/connection.h"
#include "client/hr_web_service_client.h"
#include "client/testing/client_fixture.h"
#include "host/report_module.h"
#include "platform/base64/base64.h"
#include "platform/failure/failure.h"
#include "platform/fs/fs.h"
#include "platform/soap/testing/soap_test_server.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

// The module keeps its temporary directory from its first use, so the whole
// program shares one, made before any test runs.
fs::path g_temp;

class TempEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The process id keeps runs at the same time apart; the folder is emptied first because an
    // ended run may have had the same id.
    g_temp = fs::temp_directory_path() / ("hr_report_loading_" + std::to_string(::getpid()));
    fs::remove_all(g_temp);
    fs::create_directories(g_temp);
    setenv("TMPDIR", g_temp.c_str(), 1);
    unsetenv("HR_DRIVES");
  }
  void TearDown() override { fs::remove_all(g_temp); }
};
// Registered while statics are initialised, so SetUp runs before the first test. GoogleTest owns
// the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TempEnvironment);

// Loaded once and never unloaded: the module keeps its last control.
host::ReportModule& Module() {
  // Made on the first call, which comes from a fixture's SetUp and so after TMPDIR has been set.
  static auto* module = new host::ReportModule(host::DefaultModulePath());
  return *module;
}

// title and fields go in as raw XML, so callers escape them. Cells here count from 0 and the
// host's from 1: the number at col 1, row 1 is read as CellString(2, 2).
std::string Template(const std::string& title, int rows, const std::string& fields) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sheet rows=\"" + std::to_string(rows) +
         "\" cols=\"3\"><cell col=\"0\" row=\"0\">" + title +
         "</cell><cell col=\"1\" row=\"1\" type=\"number\">2.5</cell><cell col=\"2\" row=\"2\" type=\"null\"/>"
         "<note col=\"0\" row=\"0\">a note</note><user-string index=\"6\">" + fields +
         "</user-string><user-double index=\"1\">3.5</user-double></sheet>";
}

// The answer to the report query: one row, or none.
std::string ReportPacket(const std::string& name, const std::string& document, bool row = true) {
  // name lands unescaped in an XML attribute, so it must hold no quote, "<" or "&". Without a row
  // the packet still declares its fields, so it opens as a dataset with zero records.
  std::string p =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"RPT_ID\" fieldtype=\"i4\"/><FIELD attrname=\"RPT_NAME\" fieldtype=\"string\" WIDTH=\"100\"/>"
      "<FIELD attrname=\"CLL_FILE\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
      "<FIELD attrname=\"RPT_CLASS\" fieldtype=\"string\" WIDTH=\"20\"/><FIELD attrname=\"RPT_TYPE\" fieldtype=\"i4\"/>"
      "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  if (row) p += "<ROW RPT_ID=\"7\" RPT_NAME=\"" + name + "\" CLL_FILE=\"" + Base64Encode(document) + "\" RPT_TYPE=\"1\"/>";
  return p + "</ROWDATA></DATAPACKET>";
}

// Each test has its own server and client, but all share one loaded module and one folder.
// Whatever an earlier test left in either is still there, so tests that check files empty the
// folder first.
class ReportLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HR_CIPHER_KEYS", "12345,54321,4660", 1);  // test keys only
    server_.Answer("GetApplicationId", "app");
    server_.Answer("GetColor", "clRed");
    server_.Answer("GetIsOracle", "false");
    client_.WebServiceURL = server_.Address();
    client_.AnswerBase64 = true;
    Connect(client_, String(), String());
    // A fatal failure here skips the test body, so no test runs on an unconnected client.
    ASSERT_TRUE(client_.Connected);
    Module().SetClient(&client_);
  }
  // Encoded whole to match AnswerBase64; the template inside CLL_FILE is therefore encoded twice.
  void Serve(const std::string& packet) { server_.Answer("D_ExecuteQueryWithNoFielInfo", Base64Encode(packet)); }
  static std::string File(const std::string& name) {
    return ReadFileBytes(FromUtf8((g_temp / name).string()));
  }
  // Every file the module left in the temporary directory.
  static std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(g_temp))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  void SetUpEmptyTemp() {
    // Takes folders named .cll too, such as the one the blocked-write test makes. A leftover with
    // another extension stays and shows up in Files.
    for (const auto& e : fs::directory_iterator(g_temp))
      if (e.path().extension() == ".cll") fs::remove_all(e.path());
  }

  SoapTestServer server_;
  THRWebServiceClient client_;
};

TEST_F(ReportLoadingTest, TemplateIsSavedOpenedAndItsHeaderRowsFilled) {
  SetUpEmptyTemp();
  std::string document = Template("Title &amp; more", 3, "&lt;B&gt;Name;Dept;&lt;/B&gt;");
  // The blanks and the tab must be trimmed before TemplateFileName runs: it would keep the leading
  // blanks and turn the tab into "_".
  Serve(ReportPacket("  Staff List \t", document));
  Module().SetRptID(7);
  EXPECT_EQ(File("Staff List.cll"), document);
  EXPECT_EQ(Module().CellString(1, 1), "Title & more");
  EXPECT_EQ(Module().CellString(2, 2), "2.5");
  EXPECT_EQ(Module().CellNote(1, 1), "a note");
  // The stored 3.5 is a tie and rounds to the even neighbour, 4.
  EXPECT_EQ(Module().UserDouble(1), 4);
  EXPECT_EQ(Module().UserString(6), "<B>Name;Dept;</B>");
  std::vector<std::string> side;
  // Host column 0 is the control's column -1, which FillHeaderRow writes for rows 0 to Rows()
  // inclusive. Three rows thus give four entries: "Name;Dept;" fills two and the rest become
  // empty.
  for (int row = 1; row <= 4; ++row) side.push_back(Module().CellString(0, row));
  EXPECT_EQ(side, (std::vector<std::string>{"Name", "Dept", "", ""}));
  EXPECT_THROW(Module().CellString(3, 3), Exception);  // a null cell
  // The statement as the server received it.
  std::string envelope = server_.LastRequest().Param("sqlText");
  // The last 7 characters are cut off before decoding; the statement is what follows the first
  // "|||".
  std::string sql = Base64Decode(envelope.substr(0, envelope.size() - 7));
  EXPECT_EQ(sql.substr(sql.find("|||") + 3),
            "select RPT_ID,RPT_NAME,CLL_FILE,RPT_CLASS,RPT_TYPE  FROM RPT_MANAGER where RPT_ID = 7");
}

TEST_F(ReportLoadingTest, LoadingAgainReplacesFileAndTemplate) {
  SetUpEmptyTemp();
  Serve(ReportPacket("Twice", Template("first", 1, "")));
  Module().SetRptID(7);
  Serve(ReportPacket("Twice", Template("second", 1, "")));
  Module().SetRptID(7);
  EXPECT_EQ(File("Twice.cll"), Template("second", 1, ""));
  EXPECT_EQ(Module().CellString(1, 1), "second");
  // A single entry also shows that the file written beside the template was renamed, not left
  // behind.
  EXPECT_EQ(Files(), (std::vector<std::string>{"Twice.cll"}));
}

TEST_F(ReportLoadingTest, ReportWithoutRowFailsWritesNothingAndKeepsTheOpenTemplate) {
  SetUpEmptyTemp();
  Serve(ReportPacket("Kept", Template("kept", 1, "")));
  Module().SetRptID(7);
  // An open answer with zero records fails before ResetReportCell, which is why the template
  // loaded above survives.
  Serve(ReportPacket("", "", false));
  try {
    Module().SetRptID(99);
    // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"report 99 does not exist");
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"Kept.cll"}));
  EXPECT_EQ(Module().CellString(1, 1), "kept");
}

TEST_F(ReportLoadingTest, ClientWithTag100FailsAtTheReportName) {
  // No packet is served. The load gets past the no-row check and fails in FieldByName, after
  // ResetReportCell has already replaced the control.
  client_.Tag = 100;
  try {
    Module().SetRptID(7);
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Field 'RPT_NAME' not found");
  }
  // The failed load left a fresh, empty control.
  EXPECT_EQ(Module().CellString(1, 1), "");
}

// Checks the names end to end, through the packet, the load and the disk. In "../escape" only the
// slash changes, because dots are replaced just at the end of a name; ".." has nothing else and
// becomes "__".
TEST_F(ReportLoadingTest, HostileNamesStayInsideTheTemporaryDirectory) {
  struct Case {
    std::string name;
    std::string file;
  } cases[] = {
      {"../escape", ".._escape.cll"}, {"a/b\\c", "a_b_c.cll"}, {"..", "__.cll"},
      {".", "_.cll"},                 {"x:y*?", "x_y__.cll"}, {"con", "_con.cll"},
      {"/etc/passwd", "_etc_passwd.cll"},
  };
  for (const auto& c : cases) {
    SetUpEmptyTemp();
    Serve(ReportPacket(c.name, Template(c.name, 1, "")));
    Module().SetRptID(7);
    // Comparing the whole listing also catches a second file under an unexpected name.
    EXPECT_EQ(Files(), (std::vector<std::string>{c.file})) << c.name;
  }
  // Where "../escape" would have landed with its slash kept.
  EXPECT_FALSE(fs::exists(g_temp.parent_path() / "escape.cll"));
}

// The folder at the target path is not empty, so a file cannot be renamed over it. The load has to
// fail, name the target and remove what it wrote beside it.
TEST_F(ReportLoadingTest, TemplateThatCannotBeWrittenFailsAndLeavesNothingHalfWritten) {
  SetUpEmptyTemp();
  // A folder where the template should go.
  fs::create_directories(g_temp / "Blocked.cll" / "inside");
  Serve(ReportPacket("Blocked", Template("x", 1, "")));
  try {
    Module().SetRptID(7);
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_NE(ToUtf8(e.Message()).find("Blocked.cll"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_directory(g_temp / "Blocked.cll" / "inside"));
  // Files lists regular files only, so the blocking folder does not count.
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace hr
