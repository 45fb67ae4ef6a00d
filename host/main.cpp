// hrreport: a host for the report module. It makes and connects its own client
// (its own copy of the client library), logs in, hands the client to the module
// it loads at run time, and prints what the module reads back.
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>

#include "client/call_failure.h"
#include "client/connection.h"
#include "client/hr_web_service_client.h"
#include "client/query.h"
#include "environment/work_dirs.h"
#include "host/error_text.h"
#include "host/options.h"
#include "host/output.h"
#include "host/report_module.h"
#include "host/sheet.h"
#include "host/sheet_export.h"
#include "host/terminal.h"
#include "platform/console/console.h"
#include "hr_version.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet.h"
#include "platform/failure/failure.h"
#include "platform/fs/fs.h"
#include "platform/http/http.h"

namespace hr::host {
namespace {

[[noreturn]] void Fail(const std::string& message) { throw Exception(std::string_view(message)); }

// The system's text for the error number a failed write or read left.
std::string SystemReason(int error) { return error ? std::generic_category().message(error) : "unknown error"; }

// The system's reason for a file error, or its whole message where it has none.
std::string FileErrorReason(const EFileError& e) { return e.Reason().empty() ? e.what() : ToUtf8(e.Reason()); }

// Where --trace writes. A write that fails is remembered, not thrown: it
// happens inside a transfer, and the run ends with it (FailIfTraceFailed).
// The trace holds session numbers: a trace file it creates is private to the
// user (AppendFile).
class TraceSink {
 public:
  explicit TraceSink(const std::string& file) : name_(file == "-" ? "standard error" : "the trace file " + file) {
    if (file == "-") return;
    try {
      file_ = std::make_unique<AppendFile>(FromUtf8(file));
    } catch (const EFileError& e) {
      Fail("cannot open " + name_ + ": " + FileErrorReason(e));
    }
  }
  void Write(std::string_view text) {
    std::lock_guard guard(lock_);
    if (file_) {
      try {
        file_->Write(text);
      } catch (const EFileError& e) {
        if (failure_.empty()) failure_ = "cannot write " + name_ + ": " + FileErrorReason(e);
      }
      return;
    }
    errno = 0;
    std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cerr.flush();
    if (!std::cerr && failure_.empty()) failure_ = "cannot write " + name_ + ": " + SystemReason(errno);
  }
  std::string Failure() {
    std::lock_guard guard(lock_);
    return failure_;
  }

 private:
  std::string name_;
  std::unique_ptr<AppendFile> file_;
  std::mutex lock_;
  std::string failure_;
};

std::shared_ptr<TraceSink> g_trace;

void InstallTrace(const std::string& file) {
  g_trace = std::make_shared<TraceSink>(file);
  auto trace = std::make_shared<HttpTrace>();
  trace->write = [sink = g_trace](std::string_view text) { sink->Write(text); };
  trace->masked_elements = {"pasword"};
  SetHttpTrace(trace);
}

// Basic credentials over plain http still work, as existing deployments may
// rely on them, but the user hears once that the password went in clear text.
void WarnOfClearTextPasswords() {
  SetClearTextPasswordHandler([] {
    static std::once_flag once;
    std::call_once(once, [] {
      std::cerr << "warning: the HTTP password went to the server in clear text (Basic authentication over "
                   "plain http; use https, or a server that offers Digest, NTLM or Negotiate)\n";
    });
  });
}

void FailIfTraceFailed() {
  if (!g_trace) return;
  if (std::string failure = g_trace->Failure(); !failure.empty()) Fail(failure);
}

// Prints with print and makes sure it all reached standard output, or the run
// fails with the system's reason. A write may fail while printing (when the
// C library writes unbuffered) or only at the flush: the reason is kept from
// whichever write failed first.
template <class Print>
void WriteOutput(Print print) {
  errno = 0;
  print();
  std::cout.flush();
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout))
    Fail("cannot write the output: " + SystemReason(errno));
}

// Connects and logs in as the options say; the client is then ready for the
// module or a query.
void Prepare(THRWebServiceClient& client, const Options& o, ProgressBar& progress) {
  client.WebServiceURL = FromUtf8(o.url);
  client.LanguageIndex = o.language;
  client.CallTimeout = o.timeout_seconds * 1000;
  if (o.verbose)
    client.OnStatus = [](int32_t, const String& text) { std::cerr << ErrorLineText(ToUtf8(text)) << "\n"; };
  client.OnReceivingData = [&progress](int64_t so_far, int64_t total) { progress.Update(so_far, total); };
  client.OnPostingData = [&progress](int64_t so_far, int64_t total) { progress.Update(so_far, total); };

  Connect(client, FromUtf8(o.http_user.value_or("")), FromUtf8(o.http_password.value_or("")));
  if (!client.Connected) Fail(ReachError(client.LastFailure, o));
  if (o.user) {
    int32_t person = 0;
    try {
      person = ClientLogin(client, FromUtf8(*o.user), FromUtf8(o.password.value_or("")));
    } catch (const std::exception& e) {
      Fail(LoginError(FailureOf(e), o));
    }
    if (person <= 0) Fail("login failed for user \"" + *o.user + "\": wrong user name or password");
  }
  if (o.cipher_answers) client.AnswerBase64 = false;
  if (o.zip_answers) client.ZipAnswers = true;
}

// The read as the user gave it, for its error line: "cell 3,3".
std::string ReadName(const Read& r) {
  switch (r.kind) {
    case Read::Cell: return "cell " + std::to_string(r.col) + "," + std::to_string(r.row);
    case Read::Note: return "note " + std::to_string(r.col) + "," + std::to_string(r.row);
    case Read::UserString: return "user string " + std::to_string(r.index);
    case Read::UserDouble: return "user number " + std::to_string(r.index);
  }
  return "read";
}

// SetRptID's failure with the cause the client kept, where it kept one.
void LoadReport(ReportModule& module, THRWebServiceClient& client, const Options& o) {
  try {
    module.SetRptID(*o.report);
  } catch (const std::exception& e) {
    const std::string report = "report " + std::to_string(*o.report);
    if (client.LastFailure.kind != TCallFailure::kNone)
      Fail("cannot load " + report + ": " + QueryError(client.LastFailure, o));
    const std::string message = e.what();
    Fail(message.starts_with(report) ? message : "cannot load " + report + ": " + message);
  }
  // A lost session still gives an open dataset, and the template it named.
  if (client.LastFailure.kind == TCallFailure::kNotLoggedIn)
    Fail("cannot load report " + std::to_string(*o.report) + ": " + QueryError(client.LastFailure, o));
}

std::string ReadSql(const Options& o) {
  if (!o.sql_file) return o.sql;
  if (*o.sql_file == "-") {
    std::string sql((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (std::cin.bad()) Fail("cannot read the SQL from standard input: " + SystemReason(errno));
    return sql;
  }
  return ReadFileBytes(FromUtf8(*o.sql_file));
}

// The sheet the module now holds, written to the export file. The module
// wrote the template under the report's name, which is asked of the server.
void Export(THRWebServiceClient& client, ReportModule& module, const Options& o) {
  const std::string report = "report " + std::to_string(*o.report);
  try {
    TClientDataSet dataset;
    OpenSQL(client, u"select RPT_NAME from RPT_MANAGER where RPT_ID = " + IntToStr(*o.report), dataset);
    if (client.LastFailure.kind != TCallFailure::kNone) Fail(QueryError(client.LastFailure, o));
    if (!dataset.Active() || dataset.RecordCount() == 0) Fail(report + " does not exist");
    String name = dataset.FieldByName(u"RPT_NAME").AsString();
    Sheet sheet = ReadSheet(module, TemplatePath(name), ToUtf8(Trim(name)));
    ExportSheet(sheet, FromUtf8(o.export_file), o.export_format, o.force);
  } catch (const std::exception& e) {
    Fail("cannot export " + report + ": " + e.what());
  }
}

int RunLoad(const Options& o) {
  ProgressBar progress;
  THRWebServiceClient client;
  Prepare(client, o, progress);

  ReportModule module(o.module_path.empty() ? DefaultModulePath() : FromUtf8(o.module_path));
  module.SetClient(&client);
  if (o.threaded) client.NextQueryThreaded = true;
  LoadReport(module, client, o);
  if (!o.export_file.empty()) Export(client, module, o);
  progress.Finish();

  // All values are read before any is printed: a read that fails ends the run
  // with nothing on stdout, its error line naming it.
  std::vector<ReadValue> values;
  for (const Read& r : o.reads) {
    ReadValue v{r, {}, 0};
    try {
      switch (r.kind) {
        case Read::Cell: v.text = module.CellString(r.col, r.row); break;
        case Read::Note: v.text = module.CellNote(r.col, r.row); break;
        case Read::UserString: v.text = module.UserString(r.index); break;
        case Read::UserDouble: v.number = module.UserDouble(r.index); break;
      }
    } catch (const std::exception& e) {
      Fail(ReadName(r) + ": " + e.what());
    }
    values.push_back(std::move(v));
  }
  WriteOutput([&] {
    OutputSink out(StandardOutput());
    PrintReport(out, o.format, *o.report, values);
    out.Flush();
  });
  return 0;
}

constexpr size_t kLargeResultBytes = size_t{1} << 20;

int RunQuery(const Options& o) {
  ProgressBar progress;
  THRWebServiceClient client;
  Prepare(client, o, progress);
  if (o.threaded) client.NextQueryThreaded = true;

  const String sql = FromUtf8(ReadSql(o));
  TClientDataSet dataset;
  OpenSQL(client, sql, dataset);
  progress.Finish();
  // A lost session leaves an open dataset holding the service's message.
  if (!dataset.Active() || client.LastFailure.kind != TCallFailure::kNone) Fail(QueryError(client.LastFailure, o));

  // A large result goes out through a wider pipe; a small one leaves the pipe
  // as it is, as the system counts a pipe's buffer against the user's share.
  if (dataset.Records() && dataset.Records()->buffer.size() >= kLargeResultBytes) WidenStdoutPipe();
  WriteOutput([&] {
    OutputSink out(StandardOutput());
    PrintDataset(out, o.format, dataset);
    out.Flush();
  });
  return 0;
}

}  // namespace
}  // namespace hr::host

int main(int argc, char** argv) {
  using namespace hr::host;
  std::vector<std::string> args;
  try {
    hr::UseBinaryStdout();  // CSV and JSON go out byte for byte
    args = hr::ProgramArguments(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
  Options options;
  try {
    options = ParseOptions(args);
  } catch (const UsageError& e) {
    std::cerr << "hrreport: " << ErrorLineText(e.message) << "\ntry 'hrreport --help' for the options\n";
    return 2;
  }
  try {
    if (options.help || options.version) {
      WriteOutput([&] { std::cout << (options.help ? UsageText() : "hrreport " HR_VERSION "\n"); });
      return 0;
    }
    if (!options.trace_file.empty()) InstallTrace(options.trace_file);
    WarnOfClearTextPasswords();
    const int status = options.command == Command::Load ? RunLoad(options) : RunQuery(options);
    FailIfTraceFailed();
    return status;
  } catch (const std::exception& e) {
    std::cerr << "error: " << ErrorLineText(e.what()) << "\n";
    return 1;
  }
}
