/*
 * Checks the command line parser through the Options it returns or the UsageError it throws, and
 * the JSON side of the output through a sink that collects into a string. The parser tests cover
 * both its stages: reading single options, and the checks on the finished line. They expect
 * HR_PASSWORD to be set only where a test sets it itself.
 */
#include "host/options.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/output.h"

namespace hr::host {
namespace {

Options Parse(std::vector<std::string> args) { return ParseOptions(args); }

TEST(HostOptions, ReadsKeepTheirOrderAndPasswordsComeFromTheEnvironment) {
  // Set before parsing, because the parser reads the environment during the call, and removed
  // right after, because the variable belongs to the whole process and would reach later tests.
  setenv("HR_PASSWORD", "from-env", 1);
  Options o = Parse({"load", "--url", "http://h/x", "--report", "7", "--user", "demo", "--user-double", "1",
                     "--cell", "2,3", "--note", "1,1", "--user-string", "6", "--json"});
  unsetenv("HR_PASSWORD");
  EXPECT_EQ(*o.report, 7);
  EXPECT_EQ(o.password, "from-env");
  // Stops the test on a wrong count, since the lines below index into reads.
  ASSERT_EQ(o.reads.size(), 4u);
  EXPECT_EQ(o.reads[0].kind, Read::UserDouble);
  EXPECT_EQ(o.reads[1].kind, Read::Cell);
  EXPECT_EQ(o.reads[1].col, 2);
  EXPECT_EQ(o.reads[1].row, 3);
  EXPECT_EQ(o.format, Format::Json);
  Options given = Parse({"query", "--url", "u", "--user", "me", "--password", "p", "select 1"});
  EXPECT_EQ(given.password, "p");
  EXPECT_EQ(given.sql, "select 1");
}

TEST(HostOptions, HelpAndVersionNeedNothingElse) {
  // The two lines take different paths: a leading --version returns before any command is looked
  // for, while "load --version" goes through the option loop and leaves just before the check for
  // --url.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--version"}, {"load", "--version"}}) {
    Options o = Parse(args);
    EXPECT_TRUE(o.version);
    EXPECT_FALSE(o.help);
  }
  EXPECT_TRUE(Parse({"query", "--help"}).help);
}

TEST(HostOptions, UnusableCommandLinesSayWhy) {
  // Apart from the first two, which lack a usable command, each line has one thing wrong, so that
  // the refusal can be put down to it. In the line with "--", for example, "--x" becomes a second
  // argument beside the SQL. A new case should keep to this, or another check may hide the one it
  // is meant for.
  std::vector<std::vector<std::string>> bad = {
      {},
      {"print"},
      {"load", "--url", "u"},
      {"load", "--report", "1"},
      {"load", "--url", "u", "--report", "x"},
      {"load", "--url", "u", "--report", "1", "--cell", "3"},
      {"load", "--url", "u", "--report", "1", "--cipher-answers", "--zip-answers"},
      {"query", "--url", "u"},
      {"query", "--url", "u", "--report", "1", "select 1"},
      {"load", "--url", "u", "--report", "1", "--bogus"},
      {"query", "--url", "u", "--password", "p", "select 1"},
      {"query", "--url", "u", "--http-password", "p", "select 1"},
      {"query", "--url", "u", "--json", "--csv", "select 1"},
      {"query", "--url", "u", "--json=yes", "select 1"},
      {"query", "--url", "u", "--timeout", "0", "select 1"},
      {"query", "--url", "u", "--timeout=99999999", "select 1"},
      {"query", "--url", "u", "--sql-file", "f", "select 1"},
      {"query", "--url", "u", "--", "--x", "select 1"},
      {"load", "--url", "u", "--report", "1", "--export", "r.txt"},
      {"load", "--url", "u", "--report", "1", "--export", "xlsx"},
      {"load", "--url", "u", "--report", "1", "--export", "r.csv", "--format", "pdf"},
      {"load", "--url", "u", "--report", "1", "--format", "csv"},
      {"load", "--url", "u", "--report", "1", "--force"},
      {"query", "--url", "u", "--export", "r.csv", "select 1"},
  };
  // Only the exception's type is checked; the number of arguments is printed as a hint to which
  // line failed.
  for (const auto& args : bad) EXPECT_THROW(ParseOptions(args), UsageError) << args.size();
}

TEST(HostOptions, AttachedValuesTheEndOfOptionsAndWhereSqlComesFrom) {
  // The address holds a second "=", which has to stay in the value, and the text after "--" has to
  // become the SQL although it starts with dashes.
  Options o = Parse({"query", "--url=http://h/x?a=b", "--timeout=5", "--json", "--", "--not an option"});
  EXPECT_EQ(o.url, "http://h/x?a=b");
  EXPECT_EQ(o.timeout_seconds, 5);
  EXPECT_EQ(o.sql, "--not an option");
  EXPECT_FALSE(o.sql_file);
  EXPECT_EQ(Parse({"query", "--url", "u", "-"}).sql_file, "-");
  EXPECT_EQ(Parse({"query", "--url", "u", "--sql-file=q.sql"}).sql_file, "q.sql");
  // A negative number is a valid value and is not mistaken for an option.
  EXPECT_EQ(Parse({"load", "--url", "u", "--report=-1"}).report, -1);
  EXPECT_EQ(Parse({"load", "--url", "u", "--report", "1"}).timeout_seconds, kDefaultTimeoutSeconds);
}

TEST(HostOptions, ExportFormatComesFromTheExtensionUnlessGiven) {
  struct Case {
    std::vector<std::string> extra;
    ExportFormat format;
    bool force;
  } cases[] = {
      {{"--export", "r7.xlsx"}, ExportFormat::Xlsx, false},
      {{"--export", "out/R7.HTML", "--force"}, ExportFormat::Html, true},
      {{"--export=r7.htm"}, ExportFormat::Html, false},
      {{"--export", "a.b/r7.csv"}, ExportFormat::Csv, false},
      {{"--format", "csv", "--export", "r7.xlsx"}, ExportFormat::Csv, false},
      {{"--export", "r7", "--format", "html"}, ExportFormat::Html, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"load", "--url", "u", "--report", "7"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Options o = Parse(args);
    // The last extra argument labels the failing case.
    EXPECT_EQ(o.export_format, c.format) << c.extra.back();
    EXPECT_EQ(o.force, c.force) << c.extra.back();
    EXPECT_FALSE(o.export_file.empty());
  }
}

TEST(HostOutput, JsonEscapesAndKeepsUtf8) {
  std::string text;
  // With a buffer of four bytes the six-byte escape for \x01 is longer than the buffer, so this
  // also covers text that goes straight to the writer. The writer is called several times and must
  // append.
  OutputSink out([&text](std::string_view bytes) { text += bytes; }, 4);
  AppendJson(out, "a\"b\\c\n\x01提");
  out.Flush();
  EXPECT_EQ(text, "\"a\\\"b\\\\c\\n\\u0001提\"");
  text.clear();
  // The second value has empty text and the number -3: a user double is printed from its number,
  // without quotes.
  PrintReport(out, Format::Json, 7,
              {{{Read::Cell, 1, 2, 0}, "x", 0}, {{Read::UserDouble, 0, 0, 1}, "", -3}});
  out.Flush();
  EXPECT_EQ(text,
            "{\"report\": 7, \"values\": [\n"
            "  {\"kind\": \"cell\", \"col\": 1, \"row\": 2, \"value\": \"x\"},\n"
            "  {\"kind\": \"user-double\", \"index\": 1, \"value\": -3}]}\n");
}

}  // namespace
}  // namespace hr::host
