/*
 * Answers a container's calls from a few stored fields and keeps the sinks that listen to the
 * control. FindConnectionPoint hands out one of two embedded points, Advise on that point stores a
 * sink under a cookie, and FireEvent later walks the event point's sinks. The points borrow the
 * control's reference count and cookie counter, so holding a point keeps the whole control alive.
 */
#include "platform/com/control_object.h"

namespace hr {

ControlObject::ControlObject(REFCLSID clsid, REFIID event_iid, DWORD misc_status)
    : clsid_(clsid),
      event_iid_(event_iid),
      misc_status_(misc_status),
      property_point_(*this, IID_IPropertyNotifySink),
      event_point_(*this, event_iid) {}

ControlObject::~ControlObject() = default;

HRESULT STDMETHODCALLTYPE ControlObject::SetClientSite(IOleClientSite* site) {
  Note("SetClientSite", site != nullptr);
  site_ = ComPtr<IOleClientSite>(site);
  return S_OK;
}

// The detached temporary passes its reference to the caller, who must Release it. Without a site
// the answer is null and still S_OK.
HRESULT STDMETHODCALLTYPE ControlObject::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = ComPtr<IOleClientSite>(site_).Detach();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControlObject::Close(DWORD save_option) {
  Note("Close", save_option);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControlObject::GetMiscStatus(DWORD aspect, DWORD* status) {
  // Reported before the null check, so a failing call is noted too. The aspect does not affect the
  // answer.
  Note("GetMiscStatus", aspect);
  if (!status) return E_POINTER;
  *status = misc_status_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControlObject::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControlObject::InitNew() {
  Note("InitNew");
  return OnInitNew();
}

HRESULT STDMETHODCALLTYPE ControlObject::GetControlInfo(CONTROLINFO* info) {
  Note("GetControlInfo");
  if (!info) return E_POINTER;
  // No accelerators are offered; cb stays as the caller set it.
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControlObject::OnAmbientPropertyChange(DISPID id) {
  Note("OnAmbientPropertyChange", id);
  return S_OK;
}

// The property point is tried first, so it would win if the event interface had the same id. The
// AddRef lands on the control.
HRESULT STDMETHODCALLTYPE ControlObject::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  Point* found = riid == property_point_.Iid() ? &property_point_
                 : riid == event_point_.Iid()  ? &event_point_
                                               : nullptr;
  if (!found) return CONNECT_E_NOCONNECTION;
  found->AddRef();
  *point = found;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControlObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

void ControlObject::FireEvent(DISPID id) {
  // A sink may disconnect while it handles the event: walk a copy.
  std::map<DWORD, ComPtr<IUnknown>> sinks = event_point_.sinks;
  for (auto& [cookie, sink] : sinks) {
    // Sinks are stored under the event interface's id, so IDispatch is asked for again; a sink
    // without it is skipped. Results of Invoke are ignored, so one failing sink does not stop the
    // rest.
    ComPtr<IDispatch> dispatch = sink.As<IDispatch>();
    if (!dispatch) continue;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    dispatch->Invoke(id, IID_NULL, LOCALE_NEUTRAL, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
  }
}

// Knows only the point's own two interfaces; the control is reached through
// GetConnectionPointContainer.
HRESULT STDMETHODCALLTYPE ControlObject::Point::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
  AddRef();
  *object = static_cast<IConnectionPoint*>(this);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControlObject::Point::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE
ControlObject::Point::GetConnectionPointContainer(IConnectionPointContainer** cpc) {
  if (!cpc) return E_POINTER;
  owner_.AddRef();
  *cpc = &owner_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControlObject::Point::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  ComPtr<IUnknown> connected;
  if (FAILED(sink->QueryInterface(iid_, connected.PutVoid()))) return CONNECT_E_CANNOTCONNECT;
  *cookie = owner_.next_cookie_++;
  sinks.emplace(*cookie, std::move(connected));
  owner_.Note(iid_ == IID_IPropertyNotifySink ? "Advise:IPropertyNotifySink" : "Advise:events", *cookie);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControlObject::Point::Unadvise(DWORD cookie) {
  auto it = sinks.find(cookie);
  if (it == sinks.end()) return CONNECT_E_NOCONNECTION;
  // Keeps the sink alive until return, so its release runs when the map no longer lists it and a
  // call back into this point finds a consistent map.
  ComPtr<IUnknown> gone = std::move(it->second);
  sinks.erase(it);
  owner_.Note(iid_ == IID_IPropertyNotifySink ? "Unadvise:IPropertyNotifySink" : "Unadvise:events", cookie);
  return S_OK;
}

}  // namespace hr
