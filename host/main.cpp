// hrreport: a host for the report module. It makes and connects its own client
// (its own copy of the client library), logs in, hands the client to the module
// it loads at run time, and prints what the module reads back.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>

#include "client/connection.h"
#include "client/hr_web_service_client.h"
#include "client/query.h"
#include "host/options.h"
#include "host/output.h"
#include "host/report_module.h"
#include "host/terminal.h"
#include "hr_version.h"
#include "platform/dataset/client_dataset.h"
#include "platform/failure/failure.h"
#include "platform/http/http.h"

namespace hr::host {
namespace {

[[noreturn]] void Fail(const std::string& message) { throw Exception(std::string_view(message)); }

void InstallTrace(const std::string& file) {
  auto out = std::make_shared<std::ofstream>(file, std::ios::app | std::ios::binary);
  if (!*out) Fail("cannot open the trace file " + file);
  auto trace = std::make_shared<HttpTrace>();
  auto lock = std::make_shared<std::mutex>();
  trace->write = [out, lock](std::string_view text) {
    std::lock_guard guard(*lock);
    out->write(text.data(), static_cast<std::streamsize>(text.size()));
    out->flush();
  };
  trace->masked_elements = {"pasword"};
  SetHttpTrace(trace);
}

// Connects and logs in as the options say; the client is then ready for the
// module or a query.
void Prepare(THRWebServiceClient& client, const Options& o, ProgressBar& progress) {
  client.WebServiceURL = FromUtf8(o.url);
  client.LanguageIndex = o.language;
  if (o.verbose) client.OnStatus = [](int32_t, const String& text) { std::cerr << ToUtf8(text) << "\n"; };
  client.OnReceivingData = [&progress](int64_t so_far, int64_t total) { progress.Update(so_far, total); };
  client.OnPostingData = [&progress](int64_t so_far, int64_t total) { progress.Update(so_far, total); };

  Connect(client, FromUtf8(o.http_user.value_or("")), FromUtf8(o.http_password.value_or("")));
  if (!client.Connected) Fail("cannot reach the HR web service at " + o.url);
  if (o.user) {
    int32_t person = ClientLogin(client, FromUtf8(*o.user), FromUtf8(o.password.value_or("")));
    if (person <= 0) Fail("login failed for user \"" + *o.user + "\"");
  }
  if (o.cipher_answers) client.AnswerBase64 = false;
  if (o.zip_answers) client.ZipAnswers = true;
}

int RunLoad(const Options& o) {
  ProgressBar progress;
  THRWebServiceClient client;
  Prepare(client, o, progress);

  ReportModule module(o.module_path.empty() ? DefaultModulePath() : FromUtf8(o.module_path));
  module.SetClient(&client);
  if (o.threaded) client.NextQueryThreaded = true;
  module.SetRptID(*o.report);
  progress.Finish();

  std::vector<ReadValue> values;
  for (const Read& r : o.reads) {
    ReadValue v{r, {}, 0};
    switch (r.kind) {
      case Read::Cell: v.text = module.CellString(r.col, r.row); break;
      case Read::Note: v.text = module.CellNote(r.col, r.row); break;
      case Read::UserString: v.text = module.UserString(r.index); break;
      case Read::UserDouble: v.number = module.UserDouble(r.index); break;
    }
    values.push_back(std::move(v));
  }
  PrintReport(std::cout, o.format, *o.report, values);
  return 0;
}

std::string FieldText(const TField& field) {
  if (field.IsBlob() && !field.IsNull()) return "(" + std::to_string(field.AsBytes().size()) + " bytes)";
  return ToUtf8(field.AsString());
}

int RunQuery(const Options& o) {
  ProgressBar progress;
  THRWebServiceClient client;
  Prepare(client, o, progress);
  if (o.threaded) client.NextQueryThreaded = true;

  TClientDataSet dataset;
  OpenSQL(client, FromUtf8(o.sql), dataset);
  progress.Finish();
  if (!dataset.Active()) Fail("the query gave no data");

  Table table;
  for (int i = 0; i < dataset.FieldCount(); ++i) table.fields.push_back(ToUtf8(dataset.Fields(i).FieldName()));
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < dataset.FieldCount(); ++i) row.push_back(FieldText(dataset.Fields(i)));
    table.rows.push_back(std::move(row));
  }
  PrintTable(std::cout, o.format, table);
  return 0;
}

}  // namespace
}  // namespace hr::host

int main(int argc, char** argv) {
  using namespace hr::host;
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  try {
    options = ParseOptions(args);
  } catch (const UsageError& e) {
    std::cerr << "hrreport: " << e.message << "\n" << UsageText();
    return 2;
  }
  if (options.help) {
    std::cout << UsageText();
    return 0;
  }
  if (options.version) {
    std::cout << "hrreport " HR_VERSION "\n";
    return 0;
  }
  try {
    if (!options.trace_file.empty()) InstallTrace(options.trace_file);
    return options.command == Command::Load ? RunLoad(options) : RunQuery(options);
  } catch (const std::exception& e) {
    std::string message = e.what();
    for (char& c : message)
      if (c == '\n' || c == '\r') c = ' ';
    std::cerr << "error: " << message << "\n";
    return 1;
  }
}
