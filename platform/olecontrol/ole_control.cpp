/*
 * Takes a control from creation through running to release. CreateOleObject makes the object and,
 * when status or flags ask, gives it its site; CreateControl completes the rest on first use
 * through DefaultDispatch. Calls go out through dispatch_, and events come back through the sink
 * to InvokeEvent, which finds the handler by the id's position in EventDispIDs. dispatch_ doubles
 * as the running mark, and nonzero cookies mark live connections.
 */
#include "platform/olecontrol/ole_control.h"

#include <algorithm>

#include "platform/olecontrol/control_site.h"
#include "platform/olecontrol/dispatch_call.h"

namespace hr {

TOleControl::TOleControl(TComponent* owner) : TComponent(owner) {}

TOleControl::~TOleControl() {
  // Null when CreateOleObject failed: a throwing derived constructor still runs this destructor,
  // after ReleaseAll has emptied everything.
  if (ole_object_) {
    // Failures of the control while it is let go cannot be acted on.
    ole_object_->Close(OLECLOSE_NOSAVE);
    DisconnectSinks();
    ole_object_->SetClientSite(nullptr);
  }
  ReleaseAll();
}

void TOleControl::ReleaseAll() noexcept {
  dispatch_.Reset();
  ole_control_.Reset();
  persist_.Reset();
  ole_object_.Reset();
  // The control may keep its own reference to the sink, so the sink must lose its host pointer
  // before ours is dropped.
  if (event_sink_) event_sink_->Detach();
  event_sink_.Reset();
  site_.Reset();
}

void TOleControl::CreateOleObject() {
  InitControlData(data_);
  // One slot per event id, at the same index; InvokeEvent and SetEventHandler index it without a
  // further check.
  handlers_.assign(data_.EventDispIDs.size(), TOleEventHandler());
  site_ = MakeComObject<ControlSite>();
  event_sink_ = MakeComObject<EventSink>(*this, data_.EventIID);
  try {
    OleCheck(CoCreateInstance(data_.ClassID, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              IID_IOleObject, ole_object_.PutVoid()));
    OleCheck(ole_object_->GetMiscStatus(DVASPECT_CONTENT, &misc_status_));
    bool site_first = (misc_status_ & OLEMISC_SETCLIENTSITEFIRST) != 0 &&
                      (data_.Flags & cfDeferSetClientSite) == 0;
    // cfForceSetClientSite wins when both flags are set.
    if (site_first || (data_.Flags & cfForceSetClientSite) != 0) {
      OleCheck(ole_object_->SetClientSite(site_.Get()));
      site_set_ = true;
    }
    persist_ = ole_object_.Require<IPersistStreamInit>();
  } catch (...) {
    // site_set_ is true only after a successful SetClientSite, so ole_object_ is not null here.
    if (site_set_) ole_object_->SetClientSite(nullptr);
    site_set_ = false;
    ReleaseAll();
    throw;
  }
}

void TOleControl::CreateControl() {
  if (dispatch_) return;
  if (!ole_object_) throw EOleSysError(E_UNEXPECTED);
  if (!site_set_) {
    OleCheck(ole_object_->SetClientSite(site_.Get()));
    site_set_ = true;
  }
  // Remembered apart from dispatch_, so a retry after a later step failed does not call InitNew
  // twice.
  if (!initialized_) {
    OleCheck(persist_->InitNew());
    initialized_ = true;
  }
  ComPtr<IOleControl> control = ole_object_.Require<IOleControl>();
  CONTROLINFO info{};
  info.cb = sizeof info;
  control->GetControlInfo(&info);  // mnemonics only; a control may have none
  ComPtr<IDispatch> dispatch = ole_object_.Require<IDispatch>();
  ole_control_ = control;
  ConnectSinks();
  ole_control_->OnAmbientPropertyChange(DISPID_UNKNOWN);
  // Stored last: a step that raises leaves the control not running, and the next use tries again.
  dispatch_ = dispatch;
}

IDispatch* TOleControl::DefaultDispatch() {
  CreateControl();
  return dispatch_.Get();
}

int32_t TOleControl::GetIntegerProp(DISPID id) {
  OleVariant value;
  DispatchPropertyGet(DefaultDispatch(), id, value.get());
  return ResultInt(*value);
}

void TOleControl::ConnectSinks() {
  // A control without connection points simply sends no notifications.
  ComPtr<IConnectionPointContainer> container = ole_object_.As<IConnectionPointContainer>();
  if (!container) return;
  auto connect = [&container](REFIID iid, IUnknown* sink, DWORD& cookie) {
    // A nonzero cookie is a live connection; advising again would overwrite it and lose the means
    // to end it.
    if (cookie != 0) return;
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(container->FindConnectionPoint(iid, point.Put())) && point)
      if (FAILED(point->Advise(sink, &cookie))) cookie = 0;
  };
  connect(IID_IPropertyNotifySink, static_cast<IPropertyNotifySink*>(site_.Get()), property_cookie_);
  connect(data_.EventIID, event_sink_.Get(), event_cookie_);
}

void TOleControl::DisconnectSinks() {
  ComPtr<IConnectionPointContainer> container = ole_object_.As<IConnectionPointContainer>();
  auto disconnect = [&container](REFIID iid, DWORD& cookie) {
    // Never connected, as for a control that never ran.
    if (cookie == 0) return;
    ComPtr<IConnectionPoint> point;
    if (container && SUCCEEDED(container->FindConnectionPoint(iid, point.Put())) && point)
      point->Unadvise(cookie);
    cookie = 0;
  };
  disconnect(IID_IPropertyNotifySink, property_cookie_);
  disconnect(data_.EventIID, event_cookie_);
}

void TOleControl::SetEventHandler(DISPID id, TOleEventHandler handler) {
  auto it = std::find(data_.EventDispIDs.begin(), data_.EventDispIDs.end(), id);
  if (it == data_.EventDispIDs.end()) throw EOleSysError(DISP_E_MEMBERNOTFOUND);
  handlers_[static_cast<size_t>(it - data_.EventDispIDs.begin())] = std::move(handler);
}

HRESULT TOleControl::InvokeEvent(DISPID id, DISPPARAMS& params, EXCEPINFO* excep_info) {
  auto it = std::find(data_.EventDispIDs.begin(), data_.EventDispIDs.end(), id);
  if (it == data_.EventDispIDs.end()) return DISP_E_MEMBERNOTFOUND;
  const TOleEventHandler& handler = handlers_[static_cast<size_t>(it - data_.EventDispIDs.begin())];
  if (!handler) return S_OK;
  // A failing handler must not unwind into the control.
  try {
    handler(id, params);
    return S_OK;
  } catch (const std::exception& e) {
    // The caller may pass no EXCEPINFO; the description's BSTR is the caller's to free.
    if (excep_info) {
      *excep_info = EXCEPINFO{};
      excep_info->bstrDescription = SysAllocString(MessageOf(e).c_str());
      excep_info->scode = E_FAIL;
    }
    return DISP_E_EXCEPTION;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace hr
