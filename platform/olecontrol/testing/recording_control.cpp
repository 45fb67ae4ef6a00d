/*
 * Implements a COM control and its class factory that write what a container does into a
 * RecordingControlState owned by the test. RecordingControlClass registers the factory, which
 * hands the same state to each control it creates. Calls reach the log through Note and Invoke,
 * and scripted handlers supply the results. Controls hold the state by reference and log even from
 * their destructor, so the state must outlive them.
 */
#include "platform/olecontrol/testing/recording_control.h"

namespace hr::testing {

class RecordingControl final : public ControlObject {
 public:
  RecordingControl(REFCLSID clsid, RecordingControlState& state)
      : ControlObject(clsid, state.event_iid, state.misc_status), state_(state) {
    // The newest control takes over as target of the state's FireEvent.
    state_.live_ = this;
  }
  ~RecordingControl() override {
    state_.log.push_back("Destroyed");
    // A control created later may already have taken this place, and must keep it.
    if (state_.live_ == this) state_.live_ = nullptr;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // Looked up on every query, so a test may change refused while the control lives.
    if (state_.refused.count(NameOf(riid))) {
      if (object) *object = nullptr;
      return E_NOINTERFACE;
    }
    return ControlObject::QueryInterface(riid, object);
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excep_info, UINT*) override {
    state_.log.push_back("Invoke(" + std::to_string(member) + ")");
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A null params becomes an empty argument list, so handlers can take a reference.
    DISPPARAMS& p = params ? *params : none;
    RecordedCall call{member, flags, {}};
    // Automation passes arguments last first. For f(a, b), rgvarg[0] is b, so counting i from 1
    // down to 0 records a, then b.
    for (UINT i = p.cArgs; i-- > 0;) call.args.push_back(Record(p.rgvarg[i]));
    // Stored before the handler runs, so the call is on record even when the handler fails.
    state_.calls.push_back(std::move(call));
    auto handler = state_.handlers.find(member);
    if (handler == state_.handlers.end()) return S_OK;
    return handler->second(p, result, excep_info);
  }

  void Fire(DISPID id) { FireEvent(id); }

 protected:
  void* QueryOther(REFIID riid) override {
    return riid == state_.automation_iid ? static_cast<IDispatch*>(this) : nullptr;
  }

  void Note(const char* call, int64_t detail) override {
    std::string entry(call);
    // Only these entries carry their detail; for others it is dropped, so "InitNew" stays bare.
    if (entry == "SetClientSite" || entry == "Close" || entry == "OnAmbientPropertyChange")
      entry += "(" + std::to_string(detail) + ")";
    state_.log.push_back(entry);
  }

 private:
  std::string NameOf(REFIID riid) const {
    if (riid == IID_IPersistStreamInit) return "IPersistStreamInit";
    if (riid == IID_IOleControl) return "IOleControl";
    if (riid == IID_IDispatch) return "IDispatch";
    if (riid == IID_IConnectionPointContainer) return "IConnectionPointContainer";
    if (riid == state_.automation_iid) return "automation";
    return std::string();
  }

  static RecordedArg Record(const VARIANT& arg) {
    RecordedArg recorded;
    recorded.vt = arg.vt;
    recorded.null_bstr = arg.vt == VT_BSTR && arg.bstrVal == nullptr;
    if (arg.vt & VT_BYREF) recorded.ref = arg.byref;
    try {
      // An unconvertible value is recorded as empty, with vt still telling its type, rather than
      // letting the exception leave through the COM call.
      recorded.value = VariantToHr(arg);
    } catch (const EConvertError&) {
      recorded.value = VarEmpty{};
    }
    return recorded;
  }

  RecordingControlState& state_;
};

namespace {

class RecordingFactory final : public ComObject<IClassFactory> {
 public:
  RecordingFactory(REFCLSID clsid, RecordingControlState& state) : clsid_(clsid), state_(state) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // This query goes through the control's own override, so refused interfaces fail at creation
    // too.
    return MakeComObject<RecordingControl>(clsid_, state_)->QueryInterface(riid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  CLSID clsid_;
  RecordingControlState& state_;
};

}  // namespace

RecordingControlState::RecordingControlState(const IID& automation, const IID& events)
    : automation_iid(automation), event_iid(events) {}

void RecordingControlState::FireEvent(DISPID id) {
  if (live_) live_->Fire(id);
}

RecordingControlClass::RecordingControlClass(REFCLSID clsid, RecordingControlState& state) {
  ComPtr<IClassFactory> factory = MakeComObject<RecordingFactory>(clsid, state);
  OleCheck(CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
}

RecordingControlClass::~RecordingControlClass() { CoRevokeClassObject(cookie_); }

}  // namespace hr::testing
