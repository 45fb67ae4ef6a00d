// The engine as the module meets it: created by class id through the build's
// registry, driven through TCell and, for the automation contract, through
// raw IDispatch calls.
#include "engine/cell_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "control/cell.h"
#include "platform/olecontrol/testing/recording_control.h"

namespace hr::engine {
namespace {

namespace fs = std::filesystem;

// One cell of each kind, one at column -1, a note and both sorts of user value. The tests depend
// on these places and values.
constexpr const char* kExample = R"(<?xml version="1.0" encoding="UTF-8"?>
<sheet rows="5" cols="4">
  <cell col="0" row="0">text</cell>
  <cell col="1" row="0" type="number">2.5</cell>
  <cell col="2" row="0" type="null"/>
  <cell col="-1" row="3">side</cell>
  <note col="0" row="0">a note</note>
  <user-string index="6">&lt;B&gt;a;b;c;&lt;/B&gt;</user-string>
  <user-double index="1">2.5</user-double>
</sheet>
)";

// Each test gets its own control and an empty directory, removed again at the end.
class CellEngineTest : public ::testing::Test {
 protected:
  CellEngineTest() {
    ::unsetenv("HR_COM_REGISTRY");  // the registry installed with the build
    fs::create_directories(dir_);
  }
  ~CellEngineTest() override { fs::remove_all(dir_); }

  // The temporary stream closes at the end of its statement, so the content is on disk before the
  // path is returned. If the folder in name does not exist, no file is made but the path still
  // comes back, which gives a test the name of a missing file.
  WideString Write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return FromUtf8((dir_ / name).string());
  }
  Variant Cell(int32_t col, int32_t row) {
    // Starts with old text, so a read that forgets to clear the variable shows up as "stale"
    // instead of empty.
    OleVariant data = OleVariant::FromText(u"stale");
    cell_.DoGetCellData(col, row, data);
    return VariantToHr(*data);
  }

  // Declared before cell_, so it is set up before the control is created and torn down after the
  // control is gone.
  testing::ComApartment apartment_;
  // The process id keeps test programs running at the same time out of each other's files.
  fs::path dir_ = fs::temp_directory_path() / ("hr_cell_engine_" + std::to_string(::getpid()));
  TCell cell_;
};

TEST_F(CellEngineTest, ReadsTheDocumentFormat) {
  ASSERT_EQ(cell_.DoOpenFile(Write("example.cll", kExample)), 1);
  EXPECT_EQ(cell_.Rows(), 5);
  EXPECT_EQ(cell_.Cols(), 4);
  EXPECT_EQ(Cell(0, 0), Variant(String(u"text")));
  EXPECT_EQ(Cell(1, 0), Variant(2.5));
  EXPECT_EQ(Cell(2, 0), Variant(VarNull{}));
  EXPECT_EQ(Cell(-1, 3), Variant(String(u"side")));
  EXPECT_EQ(Cell(3, 4), Variant(VarEmpty{}));  // never written: empty, whatever the variable held

  EXPECT_EQ(cell_.DoGetCellNote(0, 0).ToString(), u"a note");
  // A place without a note gives a null BSTR, not an allocated empty one.
  EXPECT_EQ(cell_.DoGetCellNote(1, 0).c_bstr(), nullptr);

  OleVariant text = OleVariant::FromText(u"kept");
  EXPECT_EQ(cell_.GetUserString(u"", 6, text), VARIANT_TRUE);
  EXPECT_EQ(VariantToHr(*text), Variant(String(u"<B>a;b;c;</B>")));
  OleVariant untouched = OleVariant::FromText(u"kept");
  // Index 7 is not in the example: the answer is false and the variable keeps its text.
  EXPECT_EQ(cell_.GetUserString(u"", 7, untouched), VARIANT_FALSE);
  EXPECT_EQ(VariantToHr(*untouched), Variant(String(u"kept")));

  double number = -1;
  EXPECT_EQ(cell_.GetUserDouble(u"", 1, number), VARIANT_TRUE);
  EXPECT_EQ(number, 2.5);
  // -1 is not a value in the file, so finding it again proves the failed read wrote nothing.
  number = -1;
  EXPECT_EQ(cell_.GetUserDouble(u"", 2, number), VARIANT_FALSE);
  EXPECT_EQ(number, -1);

  // A named file is read for the one call; the open document stays.
  WideString other = Write("other.cll", R"(<sheet><user-double index="1">9</user-double></sheet>)");
  // Index 1 is 2.5 in the open document and 9 in the named file, so the answer shows which one was
  // read.
  EXPECT_EQ(cell_.GetUserDouble(other, 1, number), VARIANT_TRUE);
  EXPECT_EQ(number, 9);
  EXPECT_EQ(cell_.Rows(), 5);
}

TEST_F(CellEngineTest, WrittenCellsReadBack) {
  cell_.DoSetCellString(-1, 0, u"a");
  cell_.DoSetCellString(-1, 1, u"");
  // Row -7 sorts before the two cells just written, so this one lands in the table's tree and not
  // in its ascending block.
  cell_.DoSetCellString(1 << 30, -7, u"far");
  EXPECT_EQ(Cell(-1, 0), Variant(String(u"a")));
  // Empty text is still a written cell: it reads back as an empty string, not as VarEmpty.
  EXPECT_EQ(Cell(-1, 1), Variant(String()));
  EXPECT_EQ(Cell(1 << 30, -7), Variant(String(u"far")));
}

TEST_F(CellEngineTest, AFileThatCannotBeReadOpensAsAnEmptyDocument) {
  std::string example(kExample);
  // In order: a file in a folder that does not exist, a file of no bytes, the example without its
  // last 20 characters, a cell tag never closed, and an empty name. The cut falls inside the
  // closing user-double tag, so every cell is there but the root never ends.
  for (const WideString& bad : {Write("missing/none.cll", ""), Write("empty.cll", ""),
                                Write("truncated.cll", example.substr(0, example.size() - 20)),
                                Write("broken.cll", "<sheet rows=\"2\"><cell></sheet>"),
                                WideString()}) {
    // The good file is opened again each time, so the 0 rows below come from the failed open and
    // not from the round before.
    ASSERT_EQ(cell_.DoOpenFile(Write("example.cll", kExample)), 1);
    EXPECT_EQ(cell_.DoOpenFile(bad), 0) << ToUtf8(bad.View());
    EXPECT_EQ(cell_.Rows(), 0);
    EXPECT_EQ(Cell(0, 0), Variant(VarEmpty{}));
  }
}

TEST_F(CellEngineTest, BadCallsFailTheWayAnAutomationObjectFails) {
  // Raw calls reach argument errors that the typed methods of TCell would not let through.
  ComPtr<IDispatch> engine = cell_.ControlInterface();
  double number = 0;
  OleVariant value;
  WideString a(u"a"), one(u"1");
  // The VARIANT borrows the string and is never cleared, so a and one must outlive the calls.
  auto bstr = [](const WideString& s) {
    VARIANT v{};
    v.vt = VT_BSTR;
    v.bstrVal = s.c_bstr();
    return v;
  };
  auto i4 = [](int32_t n) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = n;
    return v;
  };
  auto r8 = [](double d) {
    VARIANT v{};
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
  };
  VARIANT var_ref{}, dbl_ref{};
  // These point at value and number above, and every case that uses them shares the same two
  // targets.
  var_ref.vt = VT_VARIANT | VT_BYREF;
  var_ref.pvarVal = value.get();
  dbl_ref.vt = VT_R8 | VT_BYREF;
  dbl_ref.pdblVal = &number;

  // arg_err is an index into the reversed array. With three arguments, a bad second one gives 1, a
  // bad last one gives 0 and a bad first one gives 2. It is compared only for type mismatch and
  // overflow.
  struct Case {
    const char* name;
    DISPID id;
    WORD flags;
    std::vector<VARIANT> args;  // declared order
    UINT named;
    HRESULT expected;
    UINT arg_err;
  } cases[] = {
      {"unknown member", 999, DISPATCH_METHOD, {}, 0, DISP_E_MEMBERNOTFOUND, 0},
      {"no arguments", 186, DISPATCH_METHOD, {}, 0, DISP_E_BADPARAMCOUNT, 0},
      {"too many", 238, DISPATCH_METHOD, {i4(0), i4(0), i4(0)}, 0, DISP_E_BADPARAMCOUNT, 0},
      {"number for a file name", 186, DISPATCH_METHOD, {i4(3)}, 0, DISP_E_TYPEMISMATCH, 0},
      {"index out of 16 bits", 221, DISPATCH_METHOD, {VARIANT{}, i4(70000), var_ref}, 0, DISP_E_OVERFLOW, 1},
      {"value not by reference", 220, DISPATCH_METHOD, {VARIANT{}, i4(1), r8(0)}, 0, DISP_E_TYPEMISMATCH, 0},
      {"variant where a double goes", 220, DISPATCH_METHOD, {VARIANT{}, i4(1), var_ref}, 0, DISP_E_TYPEMISMATCH, 0},
      {"text for a column", 144, DISPATCH_METHOD, {bstr(one), i4(0), bstr(a)}, 0, DISP_E_TYPEMISMATCH, 2},
      {"named arguments", 144, DISPATCH_METHOD, {i4(0), i4(0), bstr(a)}, 1, DISP_E_NONAMEDARGS, 0},
      {"property put", 21, DISPATCH_PROPERTYPUT, {i4(3)}, 0, DISP_E_MEMBERNOTFOUND, 0},
      {"method call of a property", 21, DISPATCH_METHOD, {}, 0, DISP_E_MEMBERNOTFOUND, 0},
      {"property read of a method", 186, DISPATCH_PROPERTYGET, {}, 0, DISP_E_MEMBERNOTFOUND, 0},
      {"reals are rounded", 144, DISPATCH_METHOD, {r8(2.5), i4(0), bstr(a)}, 0, S_OK, 0},
      {"empty index is 0", 220, DISPATCH_METHOD, {VARIANT{}, VARIANT{}, dbl_ref}, 0, S_OK, 0},
  };
  for (Case& c : cases) {
    // IDispatch takes its arguments last first, while the cases list them as declared.
    std::vector<VARIANT> reversed(c.args.rbegin(), c.args.rend());
    // Only the named-argument case passes this id; the engine refuses on the count of names,
    // whatever the id is.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), c.named ? &named : nullptr, static_cast<UINT>(reversed.size()), c.named};
    OleVariant result;
    EXCEPINFO info{};
    // No case expects 99, so an index that was never written fails the comparison.
    UINT arg_err = 99;
    HRESULT hr = engine->Invoke(c.id, IID_NULL, 0, c.flags, &params, result.get(), &info, &arg_err);
    EXPECT_EQ(hr, c.expected) << c.name;
    if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW) {
      EXPECT_EQ(arg_err, c.arg_err) << c.name;
    }
    // Argument and member errors are told by the HRESULT alone; a description belongs to
    // DISP_E_EXCEPTION.
    EXPECT_EQ(info.bstrDescription, nullptr) << c.name;
  }
  EXPECT_EQ(Cell(2, 0), Variant(String(u"a")));  // column 2.5 went to its even neighbour
}

TEST_F(CellEngineTest, OpensAFileNamedOutsideTheAnsiCodePage) {
  // Thai and Chinese in one name: a trip through code page 874 or 936 would lose part of it.
  const fs::path file = dir_ / fs::path(u8"แม่แบบ 报表.cll");
  std::ofstream(file, std::ios::binary) << kExample;
  ASSERT_EQ(cell_.DoOpenFile(WideString(file.u16string())), 1);
  EXPECT_EQ(Cell(0, 0), Variant(String(u"text")));
}

TEST_F(CellEngineTest, AnUnregisteredClassFailsWithItsMessage) {
  if (ComRegistryPath().empty()) GTEST_SKIP() << "classes come from the system's registry here";
  // A registry file with only a comment line, so looking up the class finds nothing.
  std::ofstream(dir_ / "registry.txt") << "# nothing registered\n";
  ::setenv("HR_COM_REGISTRY", (dir_ / "registry.txt").string().c_str(), 1);
  try {
    // The constructor is what should throw. The fixture's own cell_ was created earlier, with the
    // build's registry.
    TCell unregistered;
    FAIL();
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(e.Message(), u"Class not registered.");
  }
  ::unsetenv("HR_COM_REGISTRY");
}

}  // namespace
}  // namespace hr::engine
