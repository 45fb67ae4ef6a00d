/*
 * Holds the demo content as constants and small builders and writes it through one Store::Write
 * call. Report templates are built as XML documents in memory, turned into bytes and stored as
 * blobs; people, the user, labels, colours and options are bound from fixed values. Every
 * statement is INSERT OR REPLACE, so a row that collides on a unique key is replaced and a second
 * run does not fail on it. The rows depend on each other: the demo user points at the first
 * person, and the service asks for both options by name.
 */
#include "service/demo_data.h"

#include <pugixml.hpp>

#include <sstream>
#include <vector>

#include "service/sqlite_util.h"

namespace hr {
namespace {

// One template document: what the spreadsheet engine reads from a ".cll" file.
class Template {
 public:
  // Sets up the declaration and the root that all other calls append to. The size is only
  // recorded: no call checks a column or row against it.
  Template(int rows, int cols) {
    auto decl = doc_.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    sheet_ = doc_.append_child("sheet");
    sheet_.append_attribute("rows") = rows;
    sheet_.append_attribute("cols") = cols;
  }
  // Each call returns the object, so a whole template can be one expression on a temporary, ended
  // by Bytes, which returns a string of its own. Positions are column first, then row, both from
  // 0. pugixml escapes "&" and "<" when the document is saved.
  Template& Text(int col, int row, const char* text) {
    Cell(col, row).text().set(text);
    return *this;
  }
  // The number is passed as text and written as spelled, so "8800.5" never goes through a
  // floating-point conversion.
  Template& Number(int col, int row, const char* number) {
    auto cell = Cell(col, row);
    cell.append_attribute("type") = "number";
    cell.text().set(number);
    return *this;
  }
  // An empty cell that is written out with type "null", unlike a position no call mentions, which
  // has no element at all.
  Template& Null(int col, int row) {
    Cell(col, row).append_attribute("type") = "null";
    return *this;
  }
  Template& Note(int col, int row, const char* text) {
    // A note hangs on the sheet with its own position, not on the cell, so it does not need a cell
    // there and the order of calls does not matter to it.
    auto note = sheet_.append_child("note");
    note.append_attribute("col") = col;
    note.append_attribute("row") = row;
    note.text().set(text);
    return *this;
  }
  Template& UserString(int index, const char* text) {
    auto value = sheet_.append_child("user-string");
    value.append_attribute("index") = index;
    value.text().set(text);
    return *this;
  }
  Template& UserDouble(int index, const char* number) {
    auto value = sheet_.append_child("user-double");
    value.append_attribute("index") = index;
    value.text().set(number);
    return *this;
  }
  std::string Bytes() const {
    std::ostringstream out;
    // The document already has a declaration, so pugixml adds none of its own. The encoding passed
    // here must stay the one that declaration names.
    doc_.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
  }

 private:
  pugi::xml_node Cell(int col, int row) {
    // Appends without looking for an earlier cell, so naming a position twice gives two elements.
    auto cell = sheet_.append_child("cell");
    cell.append_attribute("col") = col;
    cell.append_attribute("row") = row;
    return cell;
  }

  // Owns all nodes; sheet_ is just a handle into it.
  pugi::xml_document doc_;
  pugi::xml_node sheet_;
};

struct DemoReport {
  int32_t id;
  const char* name;
  const char* report_class;
  int report_type;
  // Built at run time and so owned here, while the pointers above refer to string literals that
  // live as long as the program.
  std::string file;
};

std::vector<DemoReport> DemoReports() {
  std::vector<DemoReport> reports;
  reports.push_back({kDemoRosterReport, "员工花名册", "人事", 1,
                     Template(6, 4)
                         .Text(0, 0, "员工花名册")
                         .Text(1, 0, "人事部")
                         .Number(2, 0, "2024")
                         .Text(0, 1, "张伟")
                         .Number(1, 1, "8800.5")
                         .Null(2, 1)
                         .Note(0, 0, "制表: 人事部")
                         .Note(1, 1, "月薪, 税前")
                         .UserString(6, "<B>姓名;部门;工资;</B>")
                         .UserString(1, "花名册")
                         .UserDouble(1, "2.5")
                         .UserDouble(2, "3.5")
                         .Bytes()});
  // The blanks belong to the stored name; the title in the cell has none. This template also has a
  // negative number, text with "&" and "<", and a user string 6 without a "<B>" list.
  reports.push_back({kDemoSalaryReport, "  Monthly Salary  ", "Payroll", 2,
                     Template(4, 3)
                         .Text(0, 0, "Monthly Salary")
                         .Text(0, 1, "Alice Smith")
                         .Number(1, 1, "7200")
                         .Null(2, 1)
                         .Text(0, 2, "Bob O'Neil & Co <R&D>")
                         .Number(1, 2, "-0.25")
                         .Note(1, 1, "gross, before tax")
                         .UserString(6, "no field list here")
                         .UserDouble(1, "12")
                         .Bytes()});
  reports.push_back({kDemoDepartmentReport, "Department Summary", "Reports", 1,
                     Template(5, 4)
                         .Text(0, 0, "Department")
                         .Text(1, 0, "Headcount")
                         .Text(2, 0, "Payroll")
                         .Text(0, 1, "Finance")
                         .Number(1, 1, "12")
                         .Number(2, 1, "86400.75")
                         .Text(0, 2, "R&D")
                         .Number(1, 2, "30")
                         .Null(2, 2)
                         .Note(0, 0, "one row per department")
                         .Note(2, 1, "yearly, in EUR")
                         .UserString(6, "<B>Name;Dept;Salary;</B>")
                         .UserString(7, "Summary of 2024")
                         .UserDouble(1, "2.5")
                         .UserDouble(2, "3.5")
                         .UserDouble(3, "-7.25")
                         .Bytes()});
  // The smallest template: text and a user string, with no numbers, notes or user doubles.
  reports.push_back({kDemoOpenListReport, "Open List", "Reports", 1,
                     Template(3, 2)
                         .Text(0, 0, "The last item of the list has no \";\"")
                         .UserString(6, "<B>a;b;c</B>")
                         .Bytes()});
  return reports;
}

struct DemoPerson {
  int32_t id;
  const char* name;
  const char* dept;    // nullptr: NULL
  const char* salary;  // nullptr: NULL
  bool photo;
};

// The rows cover the optional columns: only 1002 has a photo, and 1004 has NULL for department,
// salary and photo.
constexpr DemoPerson kPeople[] = {
    {kDemoPerson, "张伟", "人事部", "8800.5", false},
    {1002, "Alice Smith", "Finance", "7200", true},
    {1003, "Bob O'Neil", "R&D", "9100.25", false},
    {1004, "李娜", nullptr, nullptr, false},
};

struct DemoLabel {
  int32_t language;
  const char* code;
  const char* text;
};

// Language 1 is Chinese; 0 (the default) and 2 are English.
constexpr DemoLabel kLabels[] = {
    {1, "000136", "正在读取数据..."}, {1, "000146", "正在加载报表..."},
    {2, "000136", "loading data..."},  {2, "000146", "loading report..."},
    {0, "000136", "loading data..."},  {0, "000146", "loading report..."},
};

void WriteReports(sqlite3* db) {
  // Prepared once and run for each report; the loop counts on Run leaving the statement ready for
  // new values.
  SqlStatement insert(db,
                      "INSERT OR REPLACE INTO RPT_MANAGER (RPT_ID, RPT_NAME, CLL_FILE, RPT_CLASS, "
                      "RPT_TYPE) VALUES (?, ?, ?, ?, ?)");
  for (const DemoReport& report : DemoReports()) {
    // The numbers follow the column list, so the file is 3 and comes before the class. It is bound
    // as a blob to be stored as bytes, not as text.
    insert.Bind(1, int64_t{report.id})
        .Bind(2, report.name)
        .BindBlob(3, report.file)
        .Bind(4, report.report_class)
        .Bind(5, int64_t{report.report_type})
        .Run();
  }
}

void WritePeople(sqlite3* db) {
  // The salary is bound as text and converted by SQLite, so "7200" is stored as the real 7200.0. A
  // NULL stays NULL through the cast.
  SqlStatement insert(db,
                      "INSERT OR REPLACE INTO A01Short (A0188, A0101, DEPT_NAME, SALARY, PHOTO) "
                      "VALUES (?, ?, ?, CAST(? AS REAL), ?)");
  // A few bytes that are no text, zero included.
  static constexpr char kPhoto[] = {'\x89', 'P', 'N', 'G', '\0', '\x01', '\xFF'};
  for (const DemoPerson& person : kPeople) {
    insert.Bind(1, int64_t{person.id}).Bind(2, person.name);
    // Each optional column is bound on every pass, to NULL if need be. SQLite keeps bindings when
    // a statement is reset, so without this 1004 could take over "R&D" and 9100.25 from 1003.
    person.dept ? insert.Bind(3, person.dept) : insert.BindNull(3);
    person.salary ? insert.Bind(4, person.salary) : insert.BindNull(4);
    // The size is given because the fifth byte is zero: a length found by searching for the end
    // would be 4 instead of 7.
    person.photo ? insert.BindBlob(5, std::string_view(kPhoto, sizeof kPhoto)) : insert.BindNull(5);
    insert.Run();
  }
}

void WriteSettings(sqlite3* db, const std::string& demo_hash) {
  SqlStatement user(db,
                    "INSERT OR REPLACE INTO HR_USERS (USER_NAME, PASSWORD_HASH, A0188) "
                    "VALUES (?, ?, ?)");
  // The person number must be above 0, since Login refuses a user whose number is not. kDemoPerson
  // is also the first entry of kPeople.
  user.Bind(1, kDemoUser).Bind(2, demo_hash).Bind(3, int64_t{kDemoPerson}).Run();

  SqlStatement label(db,
                     "INSERT OR REPLACE INTO HR_LABELS (LANGUAGE_INDEX, FUNC_CODE, LABEL) "
                     "VALUES (?, ?, ?)");
  for (const DemoLabel& l : kLabels) label.Bind(1, int64_t{l.language}).Bind(2, l.code).Bind(3, l.text).Run();

  SqlStatement color(db, "INSERT OR REPLACE INTO HR_COLORS (CODE, COLOR) VALUES (?, ?)");
  color.Bind(1, int64_t{0}).Bind(2, "clRed").Run();
  color.Bind(1, int64_t{1}).Bind(2, "$00FF8000").Run();

  // HrService asks the store for these two names. With the rows in place, ApplicationId answers
  // "HRDEMO-0001" instead of its fallback, and the title keyword gets "HR Report Demo" unless the
  // options set a title.
  SqlStatement option(db, "INSERT OR REPLACE INTO HR_OPTIONS (NAME, VALUE) VALUES (?, ?)");
  option.Bind(1, "ApplicationId").Bind(2, "HRDEMO-0001").Run();
  option.Bind(1, "SOFTTITLE").Bind(2, "HR Report Demo").Run();
}

}  // namespace

// The declaration in the header gives this constant external linkage; without it, a const at
// namespace scope would be visible in this source only.
const char* const kDemoPasswordHash =
    "$y$j9T$0l6RJG6KXOjGGEK3lwTC7.$rBfk7uq5/Zlqp5bpxuFYE/cGc/fHM6AJSTaeS1/n7h0";

void WriteDemoData(Store& store) {
  // All three writers use the one connection handed to the callback, so they belong to a single
  // Write.
  store.Write([](sqlite3* db) {
    WriteReports(db);
    WritePeople(db);
    WriteSettings(db, kDemoPasswordHash);
  });
}

}  // namespace hr
