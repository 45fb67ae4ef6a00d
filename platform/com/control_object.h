// The object side of an in-process OLE control: the OLE object, persistence,
// control and connection-point interfaces a container drives, so a control
// class only adds its automation interface (IDispatch::Invoke and friends).
//
// It keeps the client site it is given, offers one connection point for
// property-change sinks (IPropertyNotifySink) and one for its event interface,
// and reports each container call to Note() so a subclass can watch the
// container at work. The control never has a window: verbs, extents and
// in-place activation are not supported.
#pragma once

#include <map>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

namespace hr {

class ControlObject : public ComObject<IOleObject, IPersistStreamInit, IOleControl,
                                       IConnectionPointContainer, IDispatch> {
 public:
  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close(DWORD save_option) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IPersistStreamInit: a new object only; there is no saved state to load.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Save(IStream*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitNew() override;

  // IOleControl
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) override;
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID id) override;
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL) override { return S_OK; }

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  // IDispatch, apart from Invoke: no type information, no names.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }

 protected:
  ControlObject(REFCLSID clsid, REFIID event_iid, DWORD misc_status);
  ~ControlObject() override;

  // Sends event id (no arguments) to every connected event sink.
  void FireEvent(DISPID id);
  // The container call just made: "SetClientSite" (detail 1 for a site, 0 for
  // none), "GetMiscStatus", "InitNew", "GetControlInfo", "Close" (the save
  // option), "OnAmbientPropertyChange" (the id), and for the connections
  // "Advise:IPropertyNotifySink", "Advise:events" and the Unadvise twins (the
  // cookie).
  virtual void Note(const char* call, int64_t detail = 0) {}
  // InitNew: the object becomes new and empty.
  virtual HRESULT OnInitNew() { return S_OK; }

  IOleClientSite* ClientSite() const { return site_.Get(); }
  const IID& EventIid() const { return event_iid_; }
  void SetMiscStatus(DWORD status) { misc_status_ = status; }

 private:
  // One outgoing interface; its references count on the control object.
  class Point final : public IConnectionPoint {
   public:
    Point(ControlObject& owner, const IID& iid) : owner_(owner), iid_(iid) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_.AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_.Release(); }
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** cpc) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    const IID& Iid() const { return iid_; }
    std::map<DWORD, ComPtr<IUnknown>> sinks;

   private:
    ControlObject& owner_;
    IID iid_;
  };

  CLSID clsid_;
  IID event_iid_;
  DWORD misc_status_;
  DWORD next_cookie_ = 1;
  ComPtr<IOleClientSite> site_;
  Point property_point_;
  Point event_point_;
};

}  // namespace hr
