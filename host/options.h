// The command line of hrreport.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hr::host {

inline constexpr int32_t kDefaultTimeoutSeconds = 300;
inline constexpr int32_t kMaxTimeoutSeconds = 2000000;

enum class Command { Load, Query };
enum class Format { Table, Json, Csv };
// What load --export writes; none given: taken from the file's extension.
enum class ExportFormat { Xlsx, Html, Csv };

// One value the load command reads back, in the order given.
struct Read {
  enum Kind { Cell, Note, UserString, UserDouble } kind;
  int32_t col = 0, row = 0;  // cells and notes, counted from 1
  int32_t index = 0;         // user values
};

struct Options {
  Command command = Command::Load;
  std::string url;
  std::optional<int32_t> report;
  std::optional<std::string> user, password, http_user, http_password;
  int32_t language = 0;
  bool threaded = false;
  bool cipher_answers = false;
  bool zip_answers = false;
  std::vector<Read> reads;
  Format format = Format::Table;
  std::string module_path;
  std::string export_file;
  ExportFormat export_format = ExportFormat::Xlsx;
  bool force = false;  // the export may replace a file
  bool verbose = false;
  std::string trace_file;
  // Seconds a call may go without progress in any of its phases.
  int32_t timeout_seconds = kDefaultTimeoutSeconds;
  std::string sql;
  // Where the SQL is read from instead ("-": standard input).
  std::optional<std::string> sql_file;
  bool help = false;
  bool version = false;
};

// A command line that cannot be used; the message says why.
struct UsageError {
  std::string message;
};

// Parses argv (without the program name). Passwords missing from the command
// line are taken from HR_PASSWORD and HR_HTTP_PASSWORD. Throws UsageError.
Options ParseOptions(const std::vector<std::string>& args);

const char* UsageText();

}  // namespace hr::host
