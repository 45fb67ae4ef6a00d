// The container's objects that a hosted control holds on to: its client site
// (which also takes property-change notifications) and its event sink. They
// are counted objects of their own, so a control that keeps a reference too
// long never reaches a freed host; the host detaches them when it goes.
#pragma once

#include "platform/com/com.h"

namespace hr {

class TOleControl;

class ControlSite final : public ComObject<IOleClientSite, IPropertyNotifySink> {
 public:
  // IOleClientSite: no window, no container, nothing to save.
  HRESULT STDMETHODCALLTYPE SaveObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override;
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IPropertyNotifySink: property changes need no action; edits are allowed.
  HRESULT STDMETHODCALLTYPE OnChanged(DISPID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID) override { return S_OK; }
};

// Answers the control's event interface (a dispatch interface) and passes
// each event to its host.
class EventSink final : public ComObject<IDispatch> {
 public:
  EventSink(TOleControl& host, const IID& event_iid) : host_(&host), event_iid_(event_iid) {}
  void Detach() { host_ = nullptr; }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excep_info, UINT*) override;

 protected:
  void* QueryOther(REFIID riid) override;

 private:
  TOleControl* host_;
  IID event_iid_;
};

}  // namespace hr
