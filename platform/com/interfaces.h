// The COM and OLE interfaces the system and its components speak, with the
// platform's interface ids and method order.
//
// Interfaces have no virtual destructor (it would change the method table);
// their destructors are protected so no one deletes through them. Objects go
// away through Release.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/oleauto.h"

namespace hr {

// Interfaces the system never calls; only their names appear in signatures.
struct ITypeInfo;
// Declared but not defined, which is enough for pointers in signatures. Calling through such a
// pointer, or converting it to IUnknown, needs the full definition.
struct IMoniker;
struct IDataObject;
struct IEnumOLEVERB;
struct IAdviseSink;
struct IEnumSTATDATA;
struct IStream;
struct IOleContainer;
struct IEnumConnectionPoints;
struct IEnumConnections;

// The classic system ids share everything but Data1.
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersist{0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IOleObject{0x00000112, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IOleClientSite{0x00000118, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersistStreamInit{
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
// The two connection ids and IID_IOleControl differ only in Data1, by steps of 2 (284, 286, 288),
// so a mistyped digit silently names another interface.
inline constexpr IID IID_IConnectionPointContainer{
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint{
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IOleControl{
    0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IPropertyNotifySink{
    0x9BFBBC02, 0xEFF1, 0x101A, {0x84, 0xED, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// These three methods fill slots 0 to 2 of each interface's method table, and derived interfaces
// append theirs. Callers built elsewhere call by slot, so methods may not be reordered, inserted
// or removed.
struct IUnknown {
  // On success the caller owns one reference and must Release it. Asking the same object for
  // IID_IUnknown must give the same pointer each time, as that is how identity is compared.
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  // Returns the remaining count, which is fit for diagnostics and tests only; at zero the object
  // may be gone already.
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IDispatch : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count,
                                                  LCID lcid, DISPID* ids) = 0;
  // Positional arguments stand in params in reverse order, the last one first. A result pointer
  // may be null when the caller wants no value, and excep_info is meaningful only when the answer
  // is DISP_E_EXCEPTION.
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags,
                                           DISPPARAMS* params, VARIANT* result,
                                           EXCEPINFO* excep_info, UINT* arg_err) = 0;

 protected:
  ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
  // A non-null outer asks for aggregation, and riid must then be IID_IUnknown. Classes that cannot
  // do this answer CLASS_E_NOAGGREGATION.
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  // Each TRUE must be matched by a FALSE, or the server stays loaded.
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Implemented by the container and given to the object through IOleObject::SetClientSite; calls
// here run from the object outwards.
struct IOleClientSite : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SaveObject() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowObject() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL show) = 0;
  virtual HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() = 0;

 protected:
  ~IOleClientSite() = default;
};

// IOleObject::Close options.
inline constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
inline constexpr DWORD OLECLOSE_NOSAVE = 1;
inline constexpr DWORD OLECLOSE_PROMPTSAVE = 2;

// Aspects and miscellaneous status bits the system looks at.
inline constexpr DWORD DVASPECT_CONTENT = 1;
// The OLEMISC values are single bits to be joined with |: inside-out, activate-when-visible and
// site-first together give 0x20180.
inline constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
inline constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
inline constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
// Asks the container to call SetClientSite before InitNew or Load, so that the object can use its
// site while it initializes.
inline constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

// The 21 methods take slots 3 to 23. Those an object does not support still need their place and
// answer E_NOTIMPL; leaving out SetMoniker, say, would send a GetMoniker call to InitFromData.
struct IOleObject : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR app, LPCOLESTR object) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close(DWORD save_option) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) = 0;
  virtual HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, BOOL creation, DWORD reserved) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) = 0;
  virtual HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index,
                                           HWND parent, LPCRECT pos) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) = 0;
  virtual HRESULT STDMETHODCALLTYPE Update() = 0;
  virtual HRESULT STDMETHODCALLTYPE IsUpToDate() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* user_type) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) = 0;
  // Unrelated to IConnectionPoint::Advise despite the name: the sink type differs, and a
  // connection number from one means nothing to the other.
  virtual HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advise) = 0;
  // A container can ask this before it sets a site, to learn whether OLEMISC_SETCLIENTSITEFIRST
  // applies.
  virtual HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* palette) = 0;

 protected:
  ~IOleObject() = default;
};

struct IPersist : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) = 0;

 protected:
  ~IPersist() = default;
};

// Derives from IPersist, so its own methods start at slot 4, after GetClassID. A new object is
// prepared by either InitNew or Load, not both.
struct IPersistStreamInit : IPersist {
  virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
  virtual HRESULT STDMETHODCALLTYPE Load(IStream* stream) = 0;
  virtual HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clear_dirty) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE InitNew() = 0;

 protected:
  ~IPersistStreamInit() = default;
};

// Shared with the system, so field order and types are fixed. The caller puts the structure's size
// in cb; cAccel counts the entries of hAccel.
struct CONTROLINFO {
  ULONG cb;
  HACCEL hAccel;
  USHORT cAccel;
  DWORD dwFlags;
};

struct IOleControl : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* msg) = 0;
  // The id names the ambient property that changed; DISPID_UNKNOWN (-1) stands for several at
  // once.
  virtual HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID id) = 0;
  // Calls nest: events resume when each TRUE has had its FALSE.
  virtual HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL freeze) = 0;

 protected:
  ~IOleControl() = default;
};

// Named here because the container interface below mentions it before its definition.
struct IConnectionPoint;

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  // riid is the outgoing interface the caller wants to listen on, not IID_IConnectionPoint. The
  // returned point carries a reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

struct IConnectionPoint : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** cpc) = 0;
  // The point asks the sink for its connection interface and keeps a reference until Unadvise gets
  // the same cookie. A sink that also holds the object forms a cycle, which only Unadvise breaks.
  virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) = 0;

 protected:
  ~IConnectionPoint() = default;
};

// OnChanged comes after a property has changed. OnRequestEdit comes before, and S_FALSE from it
// refuses the change.
struct IPropertyNotifySink : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnChanged(DISPID id) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID id) = 0;

 protected:
  ~IPropertyNotifySink() = default;
};

// The id of an interface type and the interface it derives from, for the
// helpers in com_ptr.h and com_object.h.
template <class I>
struct InterfaceInfo;

// Builds the id's name by pasting, so IOleObject needs a constant called exactly IID_IOleObject.
// BASE must repeat the struct's real base, as nothing here checks the two against each other.
#define HR_COM_INTERFACE_INFO(I, BASE)           \
  template <>                                    \
  struct InterfaceInfo<I> {                      \
    static constexpr const IID& iid = IID_##I;   \
    using Base = BASE;                           \
  }

// void ends the chain of bases.
HR_COM_INTERFACE_INFO(IUnknown, void);
HR_COM_INTERFACE_INFO(IDispatch, IUnknown);
HR_COM_INTERFACE_INFO(IClassFactory, IUnknown);
HR_COM_INTERFACE_INFO(IOleClientSite, IUnknown);
HR_COM_INTERFACE_INFO(IOleObject, IUnknown);
HR_COM_INTERFACE_INFO(IPersist, IUnknown);
// The one interface here whose base is not IUnknown: following Base leads to IPersist and then to
// IUnknown, so both ids can be recognized.
HR_COM_INTERFACE_INFO(IPersistStreamInit, IPersist);
HR_COM_INTERFACE_INFO(IOleControl, IUnknown);
HR_COM_INTERFACE_INFO(IConnectionPointContainer, IUnknown);
HR_COM_INTERFACE_INFO(IConnectionPoint, IUnknown);
HR_COM_INTERFACE_INFO(IPropertyNotifySink, IUnknown);

#undef HR_COM_INTERFACE_INFO

// A type without an entry above fails to compile here, since the primary InterfaceInfo has no
// definition.
template <class I>
constexpr const IID& IidOf() {
  return InterfaceInfo<I>::iid;
}

}  // namespace hr
