// A control for tests: it records what its container does to it and every
// automation call it receives, and answers calls as the test scripts them.
//
//   RecordingControlState state(IID_DCell, DIID_DCellEvents);
//   RecordingControlClass registration(CLSID_Cell, state);  // CoCreateInstance finds it
//   state.handlers[21] = [](DISPPARAMS&, VARIANT* result, EXCEPINFO*) { ... };
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/control_object.h"

namespace hr::testing {

// The calling thread in a single-threaded apartment for as long as it exists.
class ComApartment {
 public:
  ComApartment() { OleCheck(CoInitialize(nullptr)); }
  ~ComApartment() { CoUninitialize(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
};

struct RecordedArg {
  VARTYPE vt = VT_EMPTY;
  // The value; for a by-reference argument the value it referred to on entry.
  Variant value;
  bool null_bstr = false;   // a VT_BSTR argument that was a null BSTR
  const void* ref = nullptr;  // where a by-reference argument pointed
};

struct RecordedCall {
  DISPID id = 0;
  WORD flags = 0;
  std::vector<RecordedArg> args;  // in declared order
};

// Answers one member: fills result (and excep_info) and returns the HRESULT.
using CallHandler = std::function<HRESULT(DISPPARAMS& params, VARIANT* result, EXCEPINFO* excep_info)>;

class RecordingControl;

class RecordingControlState {
 public:
  RecordingControlState(const IID& automation_iid, const IID& event_iid);

  // Container calls and calls received, in order: "GetMiscStatus",
  // "SetClientSite(1)", "InitNew", "GetControlInfo", "Advise:events",
  // "OnAmbientPropertyChange(-1)", "Invoke(186)", "Close(1)",
  // "Unadvise:IPropertyNotifySink", "SetClientSite(0)", "Destroyed", ...
  std::vector<std::string> log;
  std::vector<RecordedCall> calls;
  // Members without a handler succeed and leave the result empty.
  std::map<DISPID, CallHandler> handlers;
  DWORD misc_status = OLEMISC_SETCLIENTSITEFIRST;
  // Interfaces the control does not answer: "IPersistStreamInit",
  // "IOleControl", "IDispatch", "IConnectionPointContainer" and "automation"
  // (the automation interface id given above).
  std::set<std::string> refused;

  // Sends event id to the sinks connected to the live control.
  void FireEvent(DISPID id);

  const IID automation_iid;
  const IID event_iid;

 private:
  friend class RecordingControl;
  RecordingControl* live_ = nullptr;
};

// Makes class id clsid create recording controls on state while it exists.
// COM must be initialised on the thread.
class RecordingControlClass {
 public:
  RecordingControlClass(REFCLSID clsid, RecordingControlState& state);
  ~RecordingControlClass();
  RecordingControlClass(const RecordingControlClass&) = delete;
  RecordingControlClass& operator=(const RecordingControlClass&) = delete;

 private:
  DWORD cookie_ = 0;
};

}  // namespace hr::testing
