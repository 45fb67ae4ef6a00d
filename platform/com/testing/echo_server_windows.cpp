// An in-process server for the tests of the system's COM runtime: registered
// with regsvr32, created by class id, it hands text across the library
// boundary both ways and reports a failure through EXCEPINFO.
//   member 1 (method): answers its text argument with "echo:" before it.
//   member 2 (method): fails with DISP_E_EXCEPTION and a description.
#include "platform/com/com.h"
#include "platform/com/inproc_server.h"

namespace hr {
namespace {

constexpr CLSID kEchoClass{0x3F0B8A61, 0x5D1E, 0x4C7A, {0x9B, 0x20, 0x71, 0xE4, 0x0C, 0x55, 0xA2, 0x01}};

class Echo final : public ComObject<IDispatch> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* info, UINT*) override {
    if (member == 1) {
      if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
      if (result) {
        VariantInit(result);
        result->vt = VT_BSTR;
        result->bstrVal = AllocBStr(u"echo:" + String(BStrView(params->rgvarg[0].bstrVal)));
      }
      return S_OK;
    }
    if (member == 2) {
      if (info) {
        *info = EXCEPINFO{};
        info->bstrSource = AllocBStr(u"Echo");
        info->bstrDescription = AllocBStr(u"文件无法打开");
        info->scode = E_FAIL;
      }
      return DISP_E_EXCEPTION;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
};

class Factory final : public ComObject<IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return MakeComObject<Echo>()->QueryInterface(riid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace
}  // namespace hr

extern "C" hr::HRESULT STDAPICALLTYPE DllGetClassObject(hr::REFCLSID clsid, hr::REFIID riid, void** object) {
  if (!object) return hr::E_POINTER;
  *object = nullptr;
  if (!(clsid == hr::kEchoClass)) return hr::CLASS_E_CLASSNOTAVAILABLE;
  return hr::MakeComObject<hr::Factory>()->QueryInterface(riid, object);
}

// Objects may outlive any count kept here: the library stays loaded.
extern "C" hr::HRESULT STDAPICALLTYPE DllCanUnloadNow() { return hr::S_FALSE; }

extern "C" hr::HRESULT STDAPICALLTYPE DllRegisterServer() {
  return hr::RegisterInprocServer(hr::kEchoClass, u"Echo test object");
}

extern "C" hr::HRESULT STDAPICALLTYPE DllUnregisterServer() { return hr::UnregisterInprocServer(hr::kEchoClass); }
