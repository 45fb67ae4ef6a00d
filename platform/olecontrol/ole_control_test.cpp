// TOleControl hosting a recording control: construction, running on first
// use, calls, failures, events and destruction, as the control sees them.
#include "platform/olecontrol/ole_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/olecontrol/dispatch_call.h"
#include "platform/olecontrol/testing/recording_control.h"

namespace hr {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ComApartment;
using testing::RecordingControlClass;
using testing::RecordingControlState;

constexpr CLSID kClass{0x3C5D1A60, 0x8E21, 0x4B7A, {0x91, 0x0B, 0x5D, 0x22, 0x6F, 0x10, 0x44, 0x01}};
constexpr IID kAutomation{0x3C5D1A60, 0x8E21, 0x4B7A, {0x91, 0x0B, 0x5D, 0x22, 0x6F, 0x10, 0x44, 0x02}};
constexpr IID kEvents{0x3C5D1A60, 0x8E21, 0x4B7A, {0x91, 0x0B, 0x5D, 0x22, 0x6F, 0x10, 0x44, 0x03}};
// Never registered in these tests, so creating it fails.
constexpr CLSID kUnregistered{0x3C5D1A60, 0x8E21, 0x4B7A, {0x91, 0x0B, 0x5D, 0x22, 0x6F, 0x10, 0x44, 0x04}};

// The smallest control class: class id and flags come from the test, and Call runs the control and
// discards the result.
class TTestControl : public TOleControl {
 public:
  explicit TTestControl(const CLSID& clsid = kClass, DWORD flags = 0)
      : TOleControl(nullptr), clsid_(clsid), flags_(flags) {
    // Comes after clsid_ and flags_ are set, because it calls InitControlData, which reads them;
    // from the base constructor that override could not be reached.
    CreateOleObject();
  }
  void Call(DISPID id, const TDispArgs& args = TDispArgs()) {
    OleVariant result;
    DispatchMethod(DefaultDispatch(), id, args, result.get());
  }

 protected:
  void InitControlData(TControlData& data) override {
    data.ClassID = clsid_;
    data.EventIID = kEvents;
    data.EventDispIDs = {1, 2, 3};
    data.Flags = flags_;
  }

 private:
  CLSID clsid_;
  DWORD flags_;
};

class OleControlTest : public ::testing::Test {
 protected:
  // The log since the last call, emptied.
  std::vector<std::string> TakeLog() { return std::exchange(state_.log, {}); }

  // Declaration order matters: members are destroyed in reverse, so the registration goes before
  // the state it was given, and the apartment goes last.
  ComApartment apartment_;
  RecordingControlState state_{kAutomation, kEvents};
  RecordingControlClass registration_{kClass, state_};
};

// The status bit alone sets the site during construction, cfDeferSetClientSite overrides it, and
// cfForceSetClientSite sets it without the bit. Wherever it happens, it happens once.
TEST_F(OleControlTest, RunsOnFirstUseOnlyAndSetsTheSiteWhenTheControlAsks) {
  struct Case {
    DWORD misc_status;
    DWORD flags;
    bool site_at_construction;
  } cases[] = {
      {OLEMISC_SETCLIENTSITEFIRST, 0, true},
      {0, 0, false},
      {OLEMISC_SETCLIENTSITEFIRST, cfDeferSetClientSite, false},
      {0, cfForceSetClientSite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.misc_status + c.flags);
    state_.misc_status = c.misc_status;
    // Drops what the previous case's control logged while it was destroyed.
    TakeLog();
    TTestControl control(kClass, c.flags);
    std::vector<std::string> constructed{"GetMiscStatus"};
    if (c.site_at_construction) constructed.push_back("SetClientSite(1)");
    EXPECT_EQ(TakeLog(), constructed);
    EXPECT_FALSE(control.Running());

    EXPECT_EQ(control.GetIntegerProp(21), 0);
    std::vector<std::string> running;
    if (!c.site_at_construction) running.push_back("SetClientSite(1)");
    // The order is that of CreateControl; the read itself comes last because DefaultDispatch runs
    // the control first.
    running.insert(running.end(), {"InitNew", "GetControlInfo", "Advise:IPropertyNotifySink",
                                   "Advise:events", "OnAmbientPropertyChange(-1)", "Invoke(21)"});
    EXPECT_EQ(TakeLog(), running);
    EXPECT_TRUE(control.Running());

    control.Call(144, TDispArgs().Int(1));
    // Already running: CreateControl returns at once and only the call reaches the control.
    EXPECT_THAT(TakeLog(), ElementsAre("Invoke(144)"));
  }
}

TEST_F(OleControlTest, DestructionClosesWithoutSavingDisconnectsAndReleases) {
  {
    TTestControl control;
    control.CreateControl();
    TakeLog();
  }
  // Close(1) is OLECLOSE_NOSAVE. The sinks go before the site, and the object is destroyed once
  // the references are released.
  EXPECT_THAT(TakeLog(), ElementsAre("Close(1)", "Unadvise:IPropertyNotifySink", "Unadvise:events",
                                     "SetClientSite(0)", "Destroyed"));
  {
    TTestControl never_run;
    TakeLog();
  }
  // Without CreateControl the cookies are zero, so there is nothing to unadvise.
  EXPECT_THAT(TakeLog(), ElementsAre("Close(1)", "SetClientSite(0)", "Destroyed"));
}

TEST_F(OleControlTest, ConstructionFailuresRaiseTheirCodeAndLeaveNothing) {
  try {
    TTestControl control(kUnregistered);
    FAIL();
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(e.Message(), u"Class not registered.");
  }
  // This failure comes after the site is set, which makes the rollback visible.
  state_.refused = {"IPersistStreamInit"};
  try {
    TTestControl control;
    FAIL();
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), E_NOINTERFACE);
    EXPECT_EQ(e.Message(), u"No such interface supported.");
  }
  // The unregistered class adds no entry. SetClientSite(0) comes from the catch block in
  // CreateOleObject; Close is absent, since ole_object_ is null by the time the destructor runs.
  EXPECT_THAT(TakeLog(), ElementsAre("GetMiscStatus", "SetClientSite(1)", "SetClientSite(0)", "Destroyed"));
}

TEST_F(OleControlTest, RunningNeedsTheControlAndAutomationInterfacesButNotConnectionPoints) {
  for (const char* missing : {"IOleControl", "IDispatch"}) {
    state_.refused = {missing};
    TTestControl control;
    EXPECT_THROW(control.CreateControl(), EOleSysError) << missing;
    // dispatch_ is stored after both interfaces were obtained, so it is still null.
    EXPECT_FALSE(control.Running());
  }
  state_.refused = {"IConnectionPointContainer"};
  TTestControl control;
  TakeLog();
  control.CreateControl();
  // No Advise entries, and no SetClientSite, which construction already did.
  EXPECT_THAT(TakeLog(), ElementsAre("InitNew", "GetControlInfo", "OnAmbientPropertyChange(-1)"));
}

// The deferred fill-in: DispatchInvokeError calls it before it reads the description and scode.
HRESULT STDAPICALLTYPE FillLater(EXCEPINFO* info) {
  info->bstrDescription = SysAllocString(u"filled later");
  info->scode = E_ACCESSDENIED;
  return S_OK;
}

TEST_F(OleControlTest, AFailedCallCarriesTheControlsDescriptionOrTheSystemMessage) {
  state_.handlers[10] = [](DISPPARAMS&, VARIANT*, EXCEPINFO* info) {
    info->bstrSource = SysAllocString(u"Engine");
    info->bstrDescription = SysAllocString(u"cannot open the sheet");
    info->bstrHelpFile = SysAllocString(u"engine.hlp");
    info->dwHelpContext = 77;
    info->scode = E_FAIL;
    return DISP_E_EXCEPTION;
  };
  // Leaves the texts and scode unset and supplies only the function that fills them.
  state_.handlers[11] = [](DISPPARAMS&, VARIANT*, EXCEPINFO* info) {
    info->pfnDeferredFillIn = &FillLater;
    return DISP_E_EXCEPTION;
  };
  state_.handlers[12] = [](DISPPARAMS&, VARIANT*, EXCEPINFO*) { return DISP_E_TYPEMISMATCH; };
  // DISP_E_EXCEPTION with nothing filled in: the scode of 0 keeps the HRESULT as the code, and the
  // message falls back to the system's.
  state_.handlers[13] = [](DISPPARAMS&, VARIANT*, EXCEPINFO*) { return DISP_E_EXCEPTION; };

  struct Case {
    DISPID id;
    HRESULT code;
    const char16_t* message;
    const char16_t* source;
    const char16_t* help_file;
    int32_t help_context;
  } cases[] = {
      {10, E_FAIL, u"cannot open the sheet", u"Engine", u"engine.hlp", 77},
      {11, E_ACCESSDENIED, u"filled later", u"", u"", 0},
      {12, DISP_E_TYPEMISMATCH, u"Type mismatch.", u"", u"", 0},
      {13, DISP_E_EXCEPTION, u"Exception occurred.", u"", u"", 0},
  };
  TTestControl control;
  for (const Case& c : cases) {
    try {
      control.Call(c.id);
      ADD_FAILURE() << c.id;
    } catch (const EOleException& e) {
      EXPECT_EQ(e.ErrorCode(), c.code) << c.id;
      EXPECT_EQ(e.Message(), c.message) << c.id;
      EXPECT_EQ(e.Source(), c.source) << c.id;
      EXPECT_EQ(e.HelpFile(), c.help_file) << c.id;
      EXPECT_EQ(e.HelpContext(), c.help_context) << c.id;
    }
  }
  // The instance stays usable.
  EXPECT_NO_THROW(control.Call(14));
}

TEST_F(OleControlTest, CallsWithoutArgumentsAlsoAskForAPropertyGet) {
  TTestControl control;
  control.Call(5);
  control.Call(6, TDispArgs().Short(1));
  control.GetIntegerProp(7);
  ASSERT_EQ(state_.calls.size(), 3u);
  // Count() is 0 for the first call and 1 for the second, which drops DISPATCH_PROPERTYGET.
  EXPECT_EQ(state_.calls[0].flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  EXPECT_EQ(state_.calls[1].flags, DISPATCH_METHOD);
  EXPECT_EQ(state_.calls[2].flags, DISPATCH_PROPERTYGET);
  EXPECT_THAT(state_.calls[2].args, IsEmpty());
}

TEST_F(OleControlTest, EventsReachTheirHandlerAndFailuresStayInside) {
  TTestControl control;
  std::vector<DISPID> seen;
  control.SetEventHandler(2, [&seen](DISPID id, DISPPARAMS&) { seen.push_back(id); });
  control.SetEventHandler(3, [](DISPID, DISPPARAMS&) { throw Exception(std::string_view("handler failed")); });
  // The id is checked before the handler is looked at, so even an empty handler raises for 4.
  EXPECT_THROW(control.SetEventHandler(4, nullptr), EOleSysError);

  state_.FireEvent(2);  // not connected before running
  control.CreateControl();
  // 1 has no handler, 3 throws and 4 is unknown, and none of them disturbs the others: the closing
  // 2 still arrives, so seen holds 2 twice.
  for (DISPID id : {1, 2, 3, 4, 2}) state_.FireEvent(id);
  EXPECT_THAT(seen, ElementsAre(2, 2));
}

TEST_F(OleControlTest, IntegerResultsTakeCompatibleTypesOnly) {
  // -5 as VT_I2 widens with its sign and fits int32_t.
  state_.handlers[21] = [](DISPPARAMS&, VARIANT* result, EXCEPINFO*) {
    result->vt = VT_I2;
    result->iVal = -5;
    return S_OK;
  };
  // Text is not parsed, even when it reads as a number: IntegerOf raises for VT_BSTR.
  state_.handlers[22] = [](DISPPARAMS&, VARIANT* result, EXCEPINFO*) {
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(u"5");
    return S_OK;
  };
  TTestControl control;
  EXPECT_EQ(control.GetIntegerProp(21), -5);
  try {
    control.GetIntegerProp(22);
    FAIL();
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), DISP_E_TYPEMISMATCH);
  }
}

}  // namespace
}  // namespace hr
