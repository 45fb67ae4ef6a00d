/*
 * Turns the argument list into one Options value, and reports whatever it cannot use by throwing
 * UsageError. The first argument fixes the command, a loop then reads options from left to right,
 * and checks on combinations run after the loop, because options may come in any order. The small
 * converters take the option's name along with its text so that their messages can name it. The
 * environment is read last, so it fills gaps but cannot cause a usage error.
 */
#include "host/options.h"

#include <charconv>
#include <cstdlib>
#include <utility>

namespace hr::host {
namespace {

// The whole text must be the number: from_chars stops at the "x" of "12x", so end falls short and
// it is refused. Empty text, a leading blank or "+", and values beyond 32 bits are refused too;
// "-1" is accepted.
int32_t ToInt(const std::string& text, const std::string& option) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    throw UsageError{option + " needs a whole number, not \"" + text + "\""};
  return value;
}

Read ToCell(Read::Kind kind, const std::string& text, const std::string& option) {
  // Splits at the first comma, so "2,3" gives column 2 and row 3. In "1,2,3" the row text is
  // "2,3", which ToInt refuses.
  size_t comma = text.find(',');
  if (comma == std::string::npos) throw UsageError{option + " needs COL,ROW, not \"" + text + "\""};
  Read r{kind};
  r.col = ToInt(text.substr(0, comma), option);
  r.row = ToInt(text.substr(comma + 1), option);
  return r;
}

// Seconds for a call's limits, kept within what a limit in milliseconds holds.
int32_t ToSeconds(const std::string& text, const std::string& option) {
  const int32_t seconds = ToInt(text, option);
  // The upper bound of 2000000 seconds is 2000000000 milliseconds, which still fits a signed
  // 32-bit number (2147483647).
  if (seconds <= 0 || seconds > kMaxTimeoutSeconds)
    throw UsageError{option + " needs a number of seconds from 1 to " + std::to_string(kMaxTimeoutSeconds)};
  return seconds;
}

void SetFormat(Options& o, Format format) {
  // Table is the default and stands for "not chosen yet". Giving --json twice therefore passes,
  // while --json with --csv throws in either order.
  if (o.format != Format::Table && o.format != format) throw UsageError{"--json and --csv exclude each other"};
  o.format = format;
}

ExportFormat ToExportFormat(const std::string& name) {
  // Names match in lower case only: "--format CSV" is refused, while FormatOfFile lowers an
  // extension before it comes here.
  if (name == "xlsx") return ExportFormat::Xlsx;
  if (name == "html") return ExportFormat::Html;
  if (name == "csv") return ExportFormat::Csv;
  throw UsageError{"--format needs xlsx, html or csv, not \"" + name + "\""};
}

// The export's format from its file name: the extension, any case (".htm" too).
ExportFormat FormatOfFile(const std::string& file) {
  // Searching for separators along with the dot keeps a folder's dot from counting: in "a.b/r7"
  // the last hit is the slash, so there is no extension, while "a.b/r7.csv" gives "csv".
  size_t dot = file.find_last_of("./\\");
  std::string extension = dot != std::string::npos && file[dot] == '.' ? file.substr(dot + 1) : "";
  // Lowers ASCII letters only, whatever the locale.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == "htm") extension = "html";
  // Tested before the call so that an unknown extension gets the message about the file name
  // below, not ToExportFormat's message about --format.
  if (extension == "xlsx" || extension == "html" || extension == "csv") return ToExportFormat(extension);
  throw UsageError{"cannot tell the export format from \"" + file + "\": give --format xlsx, html or csv"};
}

std::optional<std::string> FromEnv(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty still counts as given and yields an empty string; only an
  // unset one yields nullopt.
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

const char* UsageText() {
  // A raw string: line breaks and blanks are printed as they stand here, and a closing parenthesis
  // followed directly by a double quote would end the text early.
  return R"(usage:
  hrreport load --url URL --report N [--user NAME --password PASS]
                [--http-user U --http-password P] [--language N] [--threaded]
                [--cipher-answers | --zip-answers]
                [--cell COL,ROW]... [--note COL,ROW]...
                [--user-string I]... [--user-double I]... [--json] [--module PATH]
                [--export FILE [--format xlsx|html|csv] [--force]]
  hrreport query --url URL [--user NAME --password PASS] [--threaded]
                 [--cipher-answers | --zip-answers] [--json | --csv] (SQL | - | --sql-file FILE)
  hrreport --help | --version

  load             connect, log in, load report N through the report module, read values back
  query            connect, log in, run SQL and print the rows

  --url URL        the HR web service address
  --report N       the report number to load
  --user NAME      log in as NAME (no login without it)
  --password PASS  the login password (default: $HR_PASSWORD)
  --http-user U    HTTP user name for the service
  --http-password P  HTTP password (default: $HR_HTTP_PASSWORD)
  --language N     the client's language number (selects the language file)
  --threaded       ask for the query to run as a server thread
  --cipher-answers wrapped answers are ciphered rather than base64
  --zip-answers    ask for compressed answers
  --timeout S      give up on a call that makes no progress for S seconds while
                   connecting, sending or waiting for the answer (default 300)
  --cell COL,ROW   print the text of a cell (counted from 1)
  --note COL,ROW   print the note of a cell (counted from 1)
  --user-string I  print the template's user string I
  --user-double I  print the template's user number I, rounded
  --json           print one JSON object
  --csv            (query) print the rows as CSV
  --sql-file FILE  (query) read the SQL from FILE ("-": standard input); SQL "-" does the same
  --module PATH    the report module library to load (default: the built one)
  --export FILE    (load) write the whole filled sheet to FILE, the format from
                   its extension (.xlsx, .html, .csv)
  --format F       the export's format: xlsx, html or csv
  --force          let the export replace an existing FILE
  --verbose        print the status messages on stderr
  --trace FILE     append every HTTP request and answer to FILE ("-": standard error),
                   passwords masked
  --help           show this text
  --version        print the version

  Options take their value as "--opt value" or "--opt=value"; "--" ends the options.
  The values of load are read in the order given; if one fails, nothing is printed
  and the error names that read.

exit status:
  0  success
  1  failure: one line "error: ..." on stderr names the cause
  2  usage error

environment:
  HR_PASSWORD        the login password when --password is not given
  HR_HTTP_PASSWORD   the HTTP password when --http-password is not given
  HR_CIPHER_KEYS     the payload cipher's keys "K1,K2,K3" (needed for ciphered answers
                     and for storing the service address at login)
  HR_ANSI_CODEPAGE   the code page standing for the ANSI code page (an iconv name)
  HR_DRIVES          the folders standing for drives, "C=/dir;E=/other"
  HR_COM_REGISTRY    the class registry file that lists the spreadsheet engine
  HR_INFLATE_LIMIT   the most bytes a compressed answer may inflate to
  TMPDIR             the temporary directory (templates, per-user folders)
)";
}

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  size_t i = 0;
  // Must come before the first look at args[0].
  if (args.empty()) throw UsageError{"a command is needed: load or query"};
  if (args[0] == "--help" || args[0] == "-h") {
    o.help = true;
    return o;
  }
  if (args[0] == "--version") {
    o.version = true;
    return o;
  }
  // The command has to be known before the loop, which accepts some options for one command only.
  if (args[0] == "load") o.command = Command::Load;
  else if (args[0] == "query") o.command = Command::Query;
  else throw UsageError{"unknown command \"" + args[0] + "\""};
  ++i;
  // Collected first and judged after the loop, since --sql-file may still follow and changes what
  // is allowed.
  std::vector<std::string> positional;
  // The value of "--opt=value", until the option takes it.
  std::optional<std::string> attached;
  // Kept apart from o.export_format, whose default of Xlsx could not be told from a format the
  // user gave.
  std::optional<ExportFormat> export_format;
  // Takes the attached value if there is one and empties it, which marks it as used. Otherwise it
  // moves i on to the next argument, so the loop steps past it. That argument is taken even if it
  // starts with a dash, as in "--report -1".
  auto value = [&](const std::string& option) -> std::string {
    if (attached) return *std::exchange(attached, std::nullopt);
    if (i + 1 >= args.size()) throw UsageError{option + " needs a value"};
    return args[++i];
  };
  bool options_ended = false;
  for (; i < args.size(); ++i) {
    std::string a = args[i];
    // The size test covers the empty string as well, so a[0] is read only when it exists. A lone
    // "-" is an argument, not an option.
    if (options_ended || a == "-" || a.size() < 2 || a[0] != '-') {
      positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    if (size_t eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
      attached = a.substr(eq + 1);
      a.resize(eq);
    }
    bool load = o.command == Command::Load;
    // Only sets the flag; the loop goes on, so an unknown option after --help still throws.
    if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--version") o.version = true;
    else if (a == "--url") o.url = value(a);
    else if (a == "--report" && load) o.report = ToInt(value(a), a);
    else if (a == "--user") o.user = value(a);
    else if (a == "--password") o.password = value(a);
    else if (a == "--http-user") o.http_user = value(a);
    else if (a == "--http-password") o.http_password = value(a);
    else if (a == "--language" && load) o.language = ToInt(value(a), a);
    else if (a == "--threaded") o.threaded = true;
    else if (a == "--cipher-answers") o.cipher_answers = true;
    else if (a == "--zip-answers") o.zip_answers = true;
    else if (a == "--timeout") o.timeout_seconds = ToSeconds(value(a), a);
    else if (a == "--cell" && load) o.reads.push_back(ToCell(Read::Cell, value(a), a));
    else if (a == "--note" && load) o.reads.push_back(ToCell(Read::Note, value(a), a));
    else if (a == "--user-string" && load) o.reads.push_back({Read::UserString, 0, 0, ToInt(value(a), a)});
    else if (a == "--user-double" && load) o.reads.push_back({Read::UserDouble, 0, 0, ToInt(value(a), a)});
    else if (a == "--json") SetFormat(o, Format::Json);
    else if (a == "--csv" && !load) SetFormat(o, Format::Csv);
    else if (a == "--sql-file" && !load) o.sql_file = value(a);
    else if (a == "--module" && load) o.module_path = value(a);
    else if (a == "--export" && load) o.export_file = value(a);
    else if (a == "--format" && load) export_format = ToExportFormat(value(a));
    else if (a == "--force" && load) o.force = true;
    else if (a == "--verbose") o.verbose = true;
    else if (a == "--trace") o.trace_file = value(a);
    else throw UsageError{"unknown option \"" + a + "\"" + (load ? "" : " for query")};
    // An option that never called value() leaves the attached text behind, as in "--json=yes".
    // Without this check the text would become the value of the next option that wants one.
    if (attached) throw UsageError{a + " takes no value"};
  }
  // Stands before the checks below so that "load --version" works without --url or --report.
  if (o.help || o.version) return o;
  if (o.cipher_answers && o.zip_answers) throw UsageError{"--cipher-answers and --zip-answers exclude each other"};
  if (o.url.empty()) throw UsageError{"--url is needed"};
  // At this point a password can only have come from the command line. With the environment read
  // earlier, a set HR_PASSWORD would make every call without --user fail here.
  if (o.password && !o.user) throw UsageError{"--password needs --user"};
  if (o.http_password && !o.http_user) throw UsageError{"--http-password needs --http-user"};
  if (o.command == Command::Load) {
    if (!o.report) throw UsageError{"--report is needed"};
    if (!positional.empty()) throw UsageError{"unexpected argument \"" + positional[0] + "\""};
    if (o.export_file.empty() && (export_format || o.force)) throw UsageError{"--format and --force go with --export"};
    // A given format wins and the file name is then not examined, so "--export r7 --format html"
    // works without an extension.
    if (!o.export_file.empty()) o.export_format = export_format ? *export_format : FormatOfFile(o.export_file);
  } else if (o.sql_file) {
    if (!positional.empty()) throw UsageError{"give the SQL or --sql-file, not both"};
  } else {
    if (positional.size() != 1) throw UsageError{"query needs exactly one SQL statement (quote it)"};
    // Both ways of asking for standard input end up as sql_file "-", leaving sql empty.
    if (positional[0] == "-") o.sql_file = "-";
    else o.sql = positional[0];
  }
  // Even an empty password given as an option counts as given and keeps the environment out.
  if (!o.password) o.password = FromEnv("HR_PASSWORD");
  if (!o.http_password) o.http_password = FromEnv("HR_HTTP_PASSWORD");
  return o;
}

}  // namespace hr::host
