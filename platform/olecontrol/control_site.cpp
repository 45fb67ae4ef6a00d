/*
 * Gives a hosted control the container answers it asks for, refusing monikers and containers, and
 * passes its events on to the host.
 */
#include "platform/olecontrol/control_site.h"

#include "platform/olecontrol/ole_control.h"

namespace hr {

HRESULT STDMETHODCALLTYPE ControlSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ControlSite::GetContainer(IOleContainer** container) {
  if (container) *container = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE EventSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

void* EventSink::QueryOther(REFIID riid) {
  // The event interface is a dispatch interface, so its id is answered with the IDispatch pointer.
  return riid == event_iid_ ? static_cast<IDispatch*>(this) : nullptr;
}

HRESULT STDMETHODCALLTYPE EventSink::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params,
                                            VARIANT* result, EXCEPINFO* excep_info, UINT*) {
  if (result) VariantInit(result);
  // After Detach the control may still fire; the event then succeeds without effect.
  if (!host_) return S_OK;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return host_->InvokeEvent(member, params ? *params : none, excep_info);
}

}  // namespace hr
