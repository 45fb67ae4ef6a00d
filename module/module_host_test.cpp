// A host that loads the built module with the dynamic loader and calls it
// through its C names only, as the host application does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/connection.h"
#include "client/hr_web_service_client.h"
#include "module/include/hrreport_module.h"
#include "platform/boundary/boundary.h"
#include "platform/dynlib/dynlib.h"
#include "platform/failure/failure.h"
#include "platform/soap/testing/soap_test_server.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

// Libraries loaded for the rest of the process: the module keeps its last
// control when it is unloaded, so a module that made one is never unloaded
// here. (A plain array: nothing frees it at exit.)
DynamicLibrary* kept_libraries[4];
int kept_count = 0;

struct Module {
  static Module Load(const char* path) {
    DynamicLibrary* lib = new DynamicLibrary(FromUtf8(path));
    kept_libraries[kept_count++ % 4] = lib;
    return Module(*lib);
  }

  explicit Module(const DynamicLibrary& lib)
      : set_client(reinterpret_cast<SetHRWebServiceClientProc>(lib.Symbol("SetHRWebServiceClient"))),
        set_rpt_id(reinterpret_cast<SetRptIDProc>(lib.Symbol("SetRptID"))),
        cell_note(reinterpret_cast<GetCellNoteProc>(lib.Symbol("GetCellNote"))),
        cell_string(reinterpret_cast<GetCellStringProc>(lib.Symbol("GetCellString"))),
        user_string(reinterpret_cast<GetUserStringProc>(lib.Symbol("GetUserString"))),
        user_double(reinterpret_cast<GetUserDoubleProc>(lib.Symbol("GetUserDouble"))) {}

  SetHRWebServiceClientProc set_client;
  SetRptIDProc set_rpt_id;
  GetCellNoteProc cell_note;
  GetCellStringProc cell_string;
  GetUserStringProc user_string;
  GetUserDoubleProc user_double;
};

// The host's text variable.
class HostText {
 public:
  HostText() : bstr_(SysAllocString(u"held before")) {}
  ~HostText() { SysFreeString(bstr_); }
  BSTR* operator&() { return &bstr_; }
  String Text() const { return String(BStrView(bstr_)); }
  BSTR Raw() const { return bstr_; }

 private:
  BSTR bstr_;
};

// The failure message of call, which must fail as the module's header says
// (CallExport makes a C++ exception of the Windows form).
template <class Call>
std::string FailureOf(Call call) {
  try {
    CallExport(call);
  } catch (const HRModuleError& e) {
    return e.what();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no failure)";
}

class ModuleHostTest : public ::testing::Test {
 protected:
  ModuleHostTest() {
    ::unsetenv("HR_COM_REGISTRY");
    fs::create_directories(dir_);
    ::setenv("TMPDIR", dir_.string().c_str(), 1);  // the temporary folder on Linux
    ::setenv("TMP", dir_.string().c_str(), 1);     // and on Windows
  }
  ~ModuleHostTest() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& content) { std::ofstream(dir_ / name) << content; }

  fs::path dir_ = fs::temp_directory_path() / ("hr_module_host_" + std::to_string(::getpid()));
  THRWebServiceClient client_;
};

TEST_F(ModuleHostTest, AHostReadsTheOpenedTemplateThroughTheExports) {
  Write("7.cll", R"(<?xml version="1.0" encoding="UTF-8"?>
<sheet rows="3" cols="4">
  <cell col="0" row="0">text</cell>
  <cell col="1" row="0" type="number">2.5</cell>
  <cell col="2" row="0" type="null"/>
  <note col="0" row="0">a note</note>
  <user-string index="6">&lt;B&gt;a;b;&lt;/B&gt;</user-string>
  <user-double index="1">2.5</user-double>
  <user-double index="2">3.5</user-double>
</sheet>
)");
  Write("8.cll", R"(<sheet><cell col="0" row="0">second</cell></sheet>)");
  Module module = Module::Load(HR_MODULE_TESTING_LIBRARY);
  module.set_client(&client_);
  module.set_rpt_id(7);

  HostText text;
  BSTR held = text.Raw();
  module.cell_string(&text, 1, 1);
  EXPECT_NE(text.Raw(), held);  // a new BSTR; the old one was freed by the module
  EXPECT_EQ(text.Text(), u"text");
  module.cell_string(&text, 2, 1);
  EXPECT_EQ(text.Text(), u"2.5");
  module.cell_string(&text, 0, 2);  // the header column, filled from the field list
  EXPECT_EQ(text.Text(), u"b");
  module.cell_string(&text, 0, 3);
  EXPECT_EQ(text.Raw(), nullptr);  // empty text is a null BSTR
  module.cell_note(&text, 1, 1);
  EXPECT_EQ(text.Text(), u"a note");
  module.user_string(&text, 6);
  EXPECT_EQ(text.Text(), u"<B>a;b;</B>");
  EXPECT_EQ(module.user_double(1), 2);
  EXPECT_EQ(module.user_double(2), 4);
  EXPECT_EQ(module.user_double(3), 0);

  held = text.Raw();
  EXPECT_EQ(FailureOf([&] { module.cell_string(&text, 3, 1); }),
            "Could not convert variant of type (Null) into type (String)");
  EXPECT_EQ(text.Raw(), held);  // a failed call leaves the variable alone
  EXPECT_EQ(FailureOf([&] { module.cell_string(nullptr, 1, 1); }), "No variable for the result was given.");

  module.set_rpt_id(8);
  module.cell_string(&text, 1, 1);
  EXPECT_EQ(text.Text(), u"second");
  EXPECT_EQ(module.user_double(1), 0);
  module.set_rpt_id(9);  // no such template: the control opens nothing, the call does not fail
  module.cell_string(&text, 1, 1);
  EXPECT_EQ(text.Text(), u"");
}

TEST_F(ModuleHostTest, AFailedLoadLeavesAFreshControlAndTheModuleWorksOnlyOnItsLoadingThread) {
  Module module = Module::Load(HR_MODULE_DEFAULT_PATH);
  module.set_client(&client_);
  // A client that never connected: the query returns at once and the report name is missing.
  EXPECT_EQ(FailureOf([&] { module.set_rpt_id(1); }), "Field 'RPT_NAME' not found");
  HostText text;
  module.cell_string(&text, 1, 1);  // the fresh control made before loading failed
  EXPECT_EQ(text.Text(), u"");

  // Loading entered this thread into an apartment, and only this one.
  std::string elsewhere;
  std::thread([&] { elsewhere = FailureOf([&] { module.set_rpt_id(2); }); }).join();
  EXPECT_EQ(elsewhere, "CoInitialize has not been called.");
  EXPECT_EQ(FailureOf([&] { module.user_double(1); }), "No report template is open: SetRptID has not run.");
}

// The module calls the host's service object, whose SOAP runtime is the
// host's copy, and the host's events: what they throw has to unwind through
// the module's frames, to the query's own handler (the load then fails at the
// report name) or out of the export as its failure.
TEST_F(ModuleHostTest, AFailureInTheHostsServiceObjectFailsTheLoadCleanly) {
  ::setenv("HR_CIPHER_KEYS", "12345,54321,4660", 1);  // test keys only
  SoapTestServer server;
  server.Answer("GetApplicationId", "app");
  server.Answer("GetColor", "clRed");
  server.Answer("GetIsOracle", "false");
  client_.WebServiceURL = server.Address();
  Connect(client_, String(), String());
  ASSERT_TRUE(client_.Connected);
  Module module = Module::Load(HR_MODULE_DEFAULT_PATH);
  module.set_client(&client_);
  const struct {
    const char* name;
    TestReply reply;
  } cases[] = {
      {"a SOAP fault", {.status = 500, .body = SoapTestServer::FaultEnvelope("no such table: RPT_MANAGER")}},
      {"HTTP 500 without a fault", {.status = 500, .body = "Internal Server Error", .content_type = "text/plain"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Reply("D_ExecuteQueryWithNoFielInfo", c.reply);
    EXPECT_EQ(FailureOf([&] { module.set_rpt_id(7); }), "Field 'RPT_NAME' not found");
  }
  // An event of the host's that throws ends the load with its failure.
  server.Answer("D_GetCodeLabel", "loading");
  client_.OnStatus = [](int32_t, const String&) { throw Exception(std::string_view("the host's status line failed")); };
  EXPECT_EQ(FailureOf([&] { module.set_rpt_id(7); }), "the host's status line failed");
  client_.OnStatus = nullptr;
  module.set_client(nullptr);
  ::unsetenv("HR_CIPHER_KEYS");
}

TEST_F(ModuleHostTest, TheModuleUnloadsAndLoadsAgain) {
  for (int round = 0; round < 2; ++round) {
    DynamicLibrary lib(FromUtf8(HR_MODULE_DEFAULT_PATH));
    Module module(lib);
    module.set_client(&client_);
    EXPECT_EQ(FailureOf([&] { module.user_double(1); }), "No report template is open: SetRptID has not run.");
  }
}

}  // namespace
}  // namespace hr
