// The template session against a recording control (what the module sends)
// and against the stand-in engine (what a host reads back).
#include "module/template_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "control/cell.h"
#include "module/module_state.h"
#include "platform/olecontrol/testing/recording_control.h"

namespace hr {
namespace {

namespace fs = std::filesystem;
using testing::ComApartment;
using testing::RecordedCall;
using testing::RecordingControlClass;
using testing::RecordingControlState;

// ReportCell is shared by the whole module, so it is set to null after the delete: a second call,
// or the next ResetReportCell, then finds nothing to free twice.
void FreeReportCell() {
  delete ReportCell;
  ReportCell = nullptr;
}

// Runs the session against a scripted control. The members exist before the constructor body makes
// the control, and the destructor body frees it before they go, so the control never outlives its
// apartment, state or registration.
class RecordedSessionTest : public ::testing::Test {
 protected:
  RecordedSessionTest() { ResetReportCell(); }
  ~RecordedSessionTest() override { FreeReportCell(); }

  // Scripts member id to write value into its by-reference argument (the
  // last) when the index argument (the middle one) is the key.
  void AnswerByIndex(DISPID id, std::map<int, OleVariant> values) {
    // DISPPARAMS holds the arguments in reverse, so rgvarg[0] is the last one and rgvarg[1] the
    // index before it. The values are captured by copy because the handler runs long after this
    // call returns.
    state_.handlers[id] = [values](DISPPARAMS& p, VARIANT*, EXCEPINFO*) {
      auto it = values.find(p.rgvarg[1].iVal);
      // An index without a value still succeeds and leaves the caller's argument as it was, which
      // is how an undefined user string or number is played.
      if (it == values.end()) return S_OK;
      VARIANT& out = p.rgvarg[0];
      // A double is written through its own pointer, so the values scripted for such a member must
      // hold doubles; any other target is taken to be a VARIANT and gets a copy.
      if (out.vt == (VT_R8 | VT_BYREF)) {
        *out.pdblVal = it->second->dblVal;
      } else {
        VariantCopy(out.pvarVal, it->second.get());
      }
      return S_OK;
    };
  }
  // Scripts both reads FillHeaderRow makes, the list under index 6 and the row count. Calling it
  // again replaces the earlier handlers, so a table of cases can reuse one control.
  void ScriptHeader(const OleVariant& list, int32_t rows) {
    AnswerByIndex(221, {{6, list}});
    state_.handlers[21] = [rows](DISPPARAMS&, VARIANT* result, EXCEPINFO*) {
      result->vt = VT_I4;
      result->lVal = rows;
      return S_OK;
    };
  }
  // The pointers lead into state_.calls, so use them before that list is cleared or another call
  // is recorded.
  std::vector<const RecordedCall*> CallsOf(DISPID id) const {
    std::vector<const RecordedCall*> found;
    for (const RecordedCall& c : state_.calls)
      if (c.id == id) found.push_back(&c);
    return found;
  }

  // The order of these members matters: registration_ is made from state_, and destruction runs in
  // reverse, so the apartment goes last.
  ComApartment apartment_;
  RecordingControlState state_{IID_DCell, DIID_DCellEvents};
  RecordingControlClass registration_{CLSID_Cell, state_};
};

TEST_F(RecordedSessionTest, HeaderRowsTakeOneItemEachUpToRows) {
  struct Case {
    const char* name;
    OleVariant list;
    int32_t rows;
    std::vector<String> written;  // rows 0, 1, ... in column -1
  } cases[] = {
      {"three items", OleVariant::FromText(u"<B>a;b;c;</B>"), 5, {u"a", u"b", u"c", u"", u"", u""}},
      {"last one unterminated", OleVariant::FromText(u"<B>a;b;c</B>"), 5, {u"a", u"b", u"", u"", u"", u""}},
      {"no markers", OleVariant::FromText(u"a;b;c;"), 2, {u"", u"", u""}},
      {"rows 0", OleVariant::FromText(u"x<B>a;b;</B>y"), 0, {u"a"}},
      {"negative rows", OleVariant::FromText(u"<B>a;</B>"), -1, {}},
      {"markers reversed", OleVariant::FromText(u"</B>a;b;<B>"), 1, {u"", u""}},
      // Without "<B>" the list starts at the third character.
      {"end marker only", OleVariant::FromText(u"xyz;b;</B>"), 2, {u"z", u"b", u""}},
      {"no user string", OleVariant(), 1, {u"", u""}},
  };
  // Rows 0 to Rows inclusive are written, so a count of 5 gives six writes, 0 gives one and -1
  // gives none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the calls of the case before, which would otherwise be counted among this one's
    // writes.
    state_.calls.clear();
    ScriptHeader(c.list, c.rows);
    FillHeaderRow(*ReportCell);
    std::vector<const RecordedCall*> writes = CallsOf(144);
    // Must stop the test on a mismatch, since the loop below indexes c.written by the number of
    // writes.
    ASSERT_EQ(writes.size(), c.written.size());
    for (size_t row = 0; row < writes.size(); ++row) {
      EXPECT_EQ(writes[row]->args[0].value, Variant(int32_t{-1}));
      EXPECT_EQ(writes[row]->args[1].value, Variant(static_cast<int32_t>(row)));
      EXPECT_EQ(writes[row]->args[2].value, Variant(c.written[row])) << row;
    }
  }
  // A null list raises, unlike the empty variant of the last case, which just gives empty rows.
  ScriptHeader(OleVariant::Null(), 3);
  EXPECT_THROW(FillHeaderRow(*ReportCell), EConvertError);
}

TEST_F(RecordedSessionTest, OpenTemplateOpensThenFillsWhateverTheStatus) {
  ScriptHeader(OleVariant::FromText(u"<B>a;</B>"), 1);
  OpenTemplate(u"/tmp/none.cll");
  std::vector<DISPID> ids;
  for (const RecordedCall& c : state_.calls) ids.push_back(c.id);
  // Open, list, row count, then one write each for rows 0 and 1. The exact sequence also shows
  // that the row count is read once, before the loop.
  EXPECT_THAT(ids, ::testing::ElementsAre(186, 221, 21, 144, 144));
  EXPECT_EQ(state_.calls[0].args[0].value, Variant(String(u"/tmp/none.cll")));
}

// Columns and rows go down by one on the way to the control, wrapping at the limit: INT_MIN
// becomes INT_MAX. The index keeps its low 16 bits as a signed value, so 32768 arrives as -32768
// and 65535 as -1.
TEST_F(RecordedSessionTest, ReadsMapOntoTheControlsNumbering) {
  struct Case {
    const char* name;
    std::function<void()> read;
    DISPID id;
    std::vector<Variant> args;  // those that are not by reference
  } cases[] = {
      {"cell 1,1", [] { CellString(1, 1); }, 122, {int32_t{0}, int32_t{0}}},
      {"note 3,2", [] { CellNote(3, 2); }, 238, {int32_t{2}, int32_t{1}}},
      {"cell 0,min", [] { CellString(0, INT_MIN); }, 122, {int32_t{-1}, int32_t{INT_MAX}}},
      {"user string 6", [] { UserString(6); }, 221, {String(), int32_t{6}}},
      {"user string 32768", [] { UserString(32768); }, 221, {String(), int32_t{-32768}}},
      {"user double 65535", [] { UserDouble(65535); }, 220, {String(), int32_t{-1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.calls.clear();
    c.read();
    ASSERT_EQ(state_.calls.size(), 1u);
    const RecordedCall& call = state_.calls[0];
    EXPECT_EQ(call.id, c.id);
    // Compares just the leading arguments; the by-reference one at the end is left out of the
    // table.
    for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(call.args[i].value, c.args[i]) << i;
    if (c.id == 220 || c.id == 221) {
      EXPECT_TRUE(call.args[0].null_bstr);  // the open document
      EXPECT_EQ(call.args[1].vt, VT_I2);
    }
  }
}

TEST_F(RecordedSessionTest, CellContentsBecomeTextByThePlatformsRules) {
  VARIANT boolean{};
  boolean.vt = VT_BOOL;
  boolean.boolVal = VARIANT_TRUE;
  // Keys are the control's columns, counted from 0, so CellString(1, 1) reads key 0. Key 2 is
  // missing on purpose, for the cell the control leaves empty.
  std::map<int, OleVariant> by_column{{0, OleVariant::FromText(u"x")}, {1, OleVariant::FromDouble(2.5)},
                                      {3, OleVariant::Null()}, {4, OleVariant::FromInt(-7)}};
  VariantCopy(by_column[5].get(), &boolean);
  state_.handlers[122] = [by_column](DISPPARAMS& p, VARIANT*, EXCEPINFO*) {
    // With three arguments in reverse order, the column is rgvarg[2] and the result rgvarg[0].
    auto it = by_column.find(p.rgvarg[2].lVal);
    if (it != by_column.end()) VariantCopy(p.rgvarg[0].pvarVal, it->second.get());
    return S_OK;
  };
  EXPECT_EQ(CellString(1, 1), u"x");
  EXPECT_EQ(CellString(2, 1), u"2.5");
  EXPECT_EQ(CellString(3, 1), u"");  // left empty by the control
  EXPECT_THROW(CellString(4, 1), EConvertError);
  EXPECT_EQ(CellString(5, 1), u"-7");
  EXPECT_EQ(CellString(6, 1), u"True");
}

TEST_F(RecordedSessionTest, UserNumbersRoundToTheNearestTiesToEven) {
  // 2^53 + 1 has no exact double, so the fifth value is already 9007199254740992 before any
  // rounding. The eighth is the lowest 64-bit integer and must still fit.
  AnswerByIndex(220, {{1, OleVariant::FromDouble(2.5)},
                      {2, OleVariant::FromDouble(3.5)},
                      {3, OleVariant::FromDouble(-2.5)},
                      {4, OleVariant::FromDouble(0.4999999999999999)},
                      {5, OleVariant::FromDouble(9007199254740993.0)},
                      {6, OleVariant::FromDouble(1e300)},
                      {7, OleVariant::FromDouble(std::nan(""))},
                      {8, OleVariant::FromDouble(-9223372036854775808.0)}});
  // The host may leave the FPU rounding upwards; the result must not care.
  int saved = std::fegetround();
  // Rounding that followed this mode would turn 2.5 into 3 and 0.4999999999999999 into 1.
  std::fesetround(FE_UPWARD);
  EXPECT_EQ(UserDouble(1), 2);
  EXPECT_EQ(UserDouble(2), 4);
  EXPECT_EQ(UserDouble(3), -2);
  EXPECT_EQ(UserDouble(4), 0);
  EXPECT_EQ(UserDouble(5), 9007199254740992);
  EXPECT_EQ(UserDouble(8), INT64_MIN);
  EXPECT_EQ(UserDouble(9), 0);  // not defined: the 0 it started with
  EXPECT_THROW(UserDouble(6), Exception);
  EXPECT_THROW(UserDouble(7), Exception);
  // Checked after the two throwing reads, so the host's mode must survive failures as well as
  // normal returns.
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  // The mode belongs to the thread, so later tests would inherit it.
  std::fesetround(saved);
}

TEST_F(RecordedSessionTest, ReadsWithoutAControlFail) {
  // The fixture's destructor calls this again, which then deletes a null pointer and does nothing.
  FreeReportCell();
  EXPECT_THROW(CellString(1, 1), Exception);
  EXPECT_THROW(UserDouble(1), Exception);
  EXPECT_THROW(OpenTemplate(u"a.cll"), Exception);
}

// Runs the session on real template files. No control is made here; each test calls
// ResetReportCell itself once its surroundings are ready.
class EngineSessionTest : public ::testing::Test {
 protected:
  EngineSessionTest() {
    ::unsetenv("HR_COM_REGISTRY");
    fs::create_directories(dir_);
  }
  ~EngineSessionTest() override {
    // The control goes before the directory that holds the template it opened.
    FreeReportCell();
    ::unsetenv("HR_COM_REGISTRY");
    fs::remove_all(dir_);
  }
  String Write(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the content is on file before
    // the path is handed out.
    std::ofstream(dir_ / name) << content;
    return FromUtf8((dir_ / name).string());
  }

  ComApartment apartment_;
  // The process id keeps test processes running side by side out of each other's files; tests
  // within one process reuse the name, hence the removal in the destructor.
  fs::path dir_ = fs::temp_directory_path() / ("hr_template_session_" + std::to_string(::getpid()));
};

// The second template has fewer cells, headers and notes than the first, so anything left over
// would show up in the reads.
TEST_F(EngineSessionTest, ASecondTemplateReplacesTheFirst) {
  String first = Write("first.cll", R"(<sheet rows="1">
    <cell col="0" row="0">first</cell><cell col="1" row="0">only in first</cell>
    <note col="0" row="0">first note</note>
    <user-string index="6">&lt;B&gt;h1;h2;&lt;/B&gt;</user-string>
    <user-double index="1">2.5</user-double></sheet>)");
  String second = Write("second.cll", R"(<sheet rows="0">
    <cell col="0" row="0">second</cell>
    <user-string index="6">&lt;B&gt;k;&lt;/B&gt;</user-string>
    <user-double index="1">3.5</user-double></sheet>)");
  ResetReportCell();
  OpenTemplate(first);
  EXPECT_EQ(CellString(1, 1), u"first");
  // Column 0 here is the control's column -1, the header column: rows="1" fills rows 0 and 1 with
  // h1 and h2.
  EXPECT_EQ(CellString(0, 1), u"h1");
  EXPECT_EQ(CellString(0, 2), u"h2");
  EXPECT_EQ(CellNote(1, 1), u"first note");
  EXPECT_EQ(UserDouble(1), 2);

  ResetReportCell();
  OpenTemplate(second);
  EXPECT_EQ(CellString(1, 1), u"second");
  EXPECT_EQ(CellString(2, 1), u"");
  EXPECT_EQ(CellString(0, 1), u"k");
  // With rows="0" just row 0 is written, so an h2 here could come only from the first template.
  EXPECT_EQ(CellString(0, 2), u"");
  EXPECT_EQ(CellNote(1, 1), u"");
  EXPECT_EQ(UserString(6), u"<B>k;</B>");
  EXPECT_EQ(UserDouble(1), 4);
  EXPECT_EQ(UserDouble(2), 0);
}

TEST_F(EngineSessionTest, AControlThatCannotBeMadeLeavesNone) {
  // Without a registry file the variable set below would change nothing, and making the control
  // would not fail.
  if (ComRegistryPath().empty()) GTEST_SKIP() << "classes come from the system's registry here";
  // Starts with a live control, so the null at the end shows that the old one was dropped before
  // the new one failed.
  ResetReportCell();
  std::ofstream(dir_ / "registry.txt") << "# empty\n";
  ::setenv("HR_COM_REGISTRY", (dir_ / "registry.txt").string().c_str(), 1);
  EXPECT_THROW(ResetReportCell(), EOleSysError);
  EXPECT_EQ(ReportCell, nullptr);
}

}  // namespace
}  // namespace hr
