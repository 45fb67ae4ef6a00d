// TCell against a recording control: what each operation sends, and how it
// reads what comes back.
#include "control/cell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "platform/olecontrol/testing/recording_control.h"

namespace hr {
namespace {

using testing::ComApartment;
using testing::RecordedArg;
using testing::RecordingControlClass;
using testing::RecordingControlState;

// Registers a recording control under CLSID_Cell, so that an ordinary TCell creates it and the
// tests can see what was sent and script what comes back.
class CellTest : public ::testing::Test {
 protected:
  const testing::RecordedCall& LastCall() {
    EXPECT_FALSE(state_.calls.empty());
    return state_.calls.back();
  }
  // Answers member id through answer, which gets the result and the last
  // argument (where a by-reference value sits).
  void Answer(DISPID id, std::function<void(VARIANT* result, VARIANT& last_arg)> answer) {
    state_.handlers[id] = [answer](DISPPARAMS& params, VARIANT* result, EXCEPINFO*) {
      VARIANT none{};
      // COM stores arguments in reverse, so index 0 is the last one declared. For
      // GetUserString(u"", 6, value) that is value, with 6 at index 1 and the file name at index
      // 2. A call without arguments, such as Rows, gets an empty variant instead.
      answer(result, params.cArgs ? params.rgvarg[0] : none);
      return S_OK;
    };
  }

  // The order of these members matters. COM must be ready before anything else, the registration
  // refers to the state, and the cell's constructor needs the class registered. Destruction runs
  // the other way, so the control is released before its class and COM go away.
  ComApartment apartment_;
  RecordingControlState state_{IID_DCell, DIID_DCellEvents};
  RecordingControlClass registration_{CLSID_Cell, state_};
  TCell cell_;
};

struct Expected {
  VARTYPE vt;
  Variant value;
  // Tells a null BSTR from an allocated empty one. Both read as empty text, so comparing value
  // alone would miss the difference.
  bool null_bstr = false;
};

TEST_F(CellTest, ArgumentsReachTheControlInDeclaredOrderAndTypes) {
  // Declared before the table because its lambdas and ref pointers refer to them. No handler is
  // set in this test, so they stay empty and 0.0, as the expected arguments say.
  OleVariant value;
  double number = 0;
  struct Case {
    const char* name;
    std::function<void(TCell&)> call;
    DISPID id;
    WORD flags;
    std::vector<Expected> args;
    // The address the last argument must carry, or null where the call passes nothing by
    // reference.
    const void* ref = nullptr;
  } cases[] = {
      {"open", [](TCell& c) { c.DoOpenFile(u"/t/a.cll"); }, 186, DISPATCH_METHOD,
       {{VT_BSTR, String(u"/t/a.cll")}}},
      {"open unnamed", [](TCell& c) { c.DoOpenFile(u""); }, 186, DISPATCH_METHOD,
       {{VT_BSTR, String(), true}}},
      {"user string", [&value](TCell& c) { c.GetUserString(u"", 6, value); }, 221, DISPATCH_METHOD,
       {{VT_BSTR, String(), true}, {VT_I2, int32_t{6}}, {VT_VARIANT | VT_BYREF, VarEmpty{}}},
       value.get()},
      {"user double", [&number](TCell& c) { c.GetUserDouble(u"x.cll", -32768, number); }, 220,
       DISPATCH_METHOD,
       {{VT_BSTR, String(u"x.cll")}, {VT_I2, int32_t{-32768}}, {VT_R8 | VT_BYREF, 0.0}}, &number},
      {"set string", [](TCell& c) { c.DoSetCellString(-1, 0, u"a"); }, 144, DISPATCH_METHOD,
       {{VT_I4, int32_t{-1}}, {VT_I4, int32_t{0}}, {VT_BSTR, String(u"a")}}},
      {"set empty string", [](TCell& c) { c.DoSetCellString(3, 4, u""); }, 144, DISPATCH_METHOD,
       {{VT_I4, int32_t{3}}, {VT_I4, int32_t{4}}, {VT_BSTR, String(), true}}},
      {"note", [](TCell& c) { c.DoGetCellNote(INT_MIN, INT_MAX); }, 238, DISPATCH_METHOD,
       {{VT_I4, int32_t{INT_MIN}}, {VT_I4, int32_t{INT_MAX}}}},
      {"data", [&value](TCell& c) { c.DoGetCellData(-1, 70000, value); }, 122, DISPATCH_METHOD,
       {{VT_I4, int32_t{-1}}, {VT_I4, int32_t{70000}}, {VT_VARIANT | VT_BYREF, VarEmpty{}}}, value.get()},
      {"rows", [](TCell& c) { c.Rows(); }, 21, DISPATCH_PROPERTYGET, {}},
      {"cols", [](TCell& c) { c.Cols(); }, 1, DISPATCH_PROPERTYGET, {}},
  };
  // The extreme numbers show that nothing is clamped or narrowed on the way: -32768 is the lowest
  // 16-bit index, and row 70000 would not fit in 16 bits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.call(cell_);
    const testing::RecordedCall& call = LastCall();
    EXPECT_EQ(call.id, c.id);
    EXPECT_EQ(call.flags, c.flags);
    // Stops the test on a mismatch, since the loop below indexes both lists by the expected count.
    ASSERT_EQ(call.args.size(), c.args.size());
    for (size_t i = 0; i < c.args.size(); ++i) {
      EXPECT_EQ(call.args[i].vt, c.args[i].vt) << i;
      EXPECT_EQ(call.args[i].value, c.args[i].value) << i;
      EXPECT_EQ(call.args[i].null_bstr, c.args[i].null_bstr) << i;
    }
    if (c.ref) {
      // Equal addresses prove that the control receives the caller's own variable and not a
      // temporary that is copied back later.
      EXPECT_EQ(call.args.back().ref, c.ref);
    }
  }
}

TEST_F(CellTest, ResultsAndByReferenceValuesComeBackAsTheControlGaveThem) {
  Answer(186, [](VARIANT* result, VARIANT&) {
    result->vt = VT_I4;
    result->lVal = 0;
  });
  Answer(221, [](VARIANT* result, VARIANT& value) {
    // Frees the text the caller passed in, here "old", before the pointer to it is overwritten.
    // The new string then belongs to the caller's variant.
    VariantClear(value.pvarVal);
    value.pvarVal->vt = VT_BSTR;
    value.pvarVal->bstrVal = SysAllocString(u"<B>a;</B>");
    result->vt = VT_BOOL;
    result->boolVal = VARIANT_TRUE;
  });
  Answer(220, [](VARIANT* result, VARIANT& value) {
    *value.pdblVal = 2.5;
    result->vt = VT_BOOL;
    // False although a number was written, which shows that the wrapper passes on flag and value
    // independently: the caller below gets both VARIANT_FALSE and 2.5.
    result->boolVal = VARIANT_FALSE;
  });
  Answer(238, [](VARIANT* result, VARIANT&) {
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(u"a note");
  });
  // Leaves the result unset, so the test checks just the data. VT_NULL must arrive as null, not as
  // empty or as the 9 held before.
  Answer(122, [](VARIANT*, VARIANT& data) {
    VariantClear(data.pvarVal);
    data.pvarVal->vt = VT_NULL;
  });
  Answer(21, [](VARIANT* result, VARIANT&) {
    result->vt = VT_I4;
    result->lVal = 5;
  });

  EXPECT_EQ(cell_.DoOpenFile(u"missing.cll"), 0);
  OleVariant text = OleVariant::FromText(u"old");
  EXPECT_EQ(cell_.GetUserString(u"", 6, text), VARIANT_TRUE);
  EXPECT_EQ(VariantToHr(*text), Variant(String(u"<B>a;</B>")));
  double number = 0;
  EXPECT_EQ(cell_.GetUserDouble(u"", 1, number), VARIANT_FALSE);
  EXPECT_EQ(number, 2.5);
  EXPECT_EQ(cell_.DoGetCellNote(0, 0).ToString(), u"a note");
  OleVariant data = OleVariant::FromInt(9);
  cell_.DoGetCellData(0, 0, data);
  EXPECT_EQ(data->vt, VT_NULL);
  EXPECT_EQ(cell_.Rows(), 5);
}

TEST_F(CellTest, WhatTheControlLeavesAloneKeepsTheCallersValue) {
  // No handlers: every call succeeds, writes nothing and returns nothing.
  OleVariant text = OleVariant::FromText(u"kept");
  double number = 1.25;
  OleVariant data = OleVariant::FromDouble(3.5);
  // The untouched result is an empty variant, which reads as VARIANT_FALSE and raises nothing.
  EXPECT_EQ(cell_.GetUserString(u"", 6, text), VARIANT_FALSE);
  EXPECT_EQ(cell_.GetUserDouble(u"", 6, number), VARIANT_FALSE);
  cell_.DoGetCellData(1, 1, data);
  EXPECT_EQ(VariantToHr(*text), Variant(String(u"kept")));
  EXPECT_EQ(number, 1.25);
  EXPECT_EQ(VariantToHr(*data), Variant(3.5));
  // A null (or missing) note is the empty text.
  Answer(238, [](VARIANT* result, VARIANT&) {
    result->vt = VT_BSTR;
    result->bstrVal = nullptr;
  });
  // The null pointer is kept as it is, and turns into empty text on conversion.
  EXPECT_EQ(cell_.DoGetCellNote(0, 0).c_bstr(), nullptr);
  EXPECT_EQ(cell_.DoGetCellNote(0, 0).ToString(), u"");
}

TEST_F(CellTest, AControlWithoutTheCellInterfaceFailsOnFirstUse) {
  // Set before the second cell is made. Its construction still succeeds, because the cell
  // interface is not requested until a method needs it.
  state_.refused = {"automation"};
  TCell other;
  EXPECT_NO_THROW(other.Rows());  // property reads go through the default dispatch interface
  try {
    other.DoOpenFile(u"a.cll");
    FAIL();
  } catch (const EOleSysError& e) {
    // The refusal from QueryInterface reaches the caller with its own code, before a method call
    // is sent.
    EXPECT_EQ(e.ErrorCode(), E_NOINTERFACE);
  }
}

TEST_F(CellTest, TheSeventyOneEventsCanEachHaveAHandler) {
  std::vector<DISPID> seen;
  // The first and last ids of the range, so a list that starts or ends one off would fail here.
  for (DISPID id : {1, 71}) cell_.SetEventHandler(id, [&seen](DISPID e, DISPPARAMS&) { seen.push_back(e); });
  EXPECT_THROW(cell_.SetEventHandler(72, nullptr), EOleSysError);
  cell_.Rows();
  // Id 2 has no handler and 72 lies outside the range; firing them must pass quietly and leave no
  // trace in seen.
  for (DISPID id : {1, 2, 71, 72}) state_.FireEvent(id);
  EXPECT_EQ(seen, (std::vector<DISPID>{1, 71}));
}

}  // namespace
}  // namespace hr
