// A minimal in-process server for the runtime's tests: it serves one class,
// an automation object whose member 1 answers 42.
#include "platform/com/com.h"

namespace hr {
namespace {

constexpr CLSID kTestClass{0x6A1C0E51, 0x27B3, 0x4F0D, {0x9C, 0x11, 0x3E, 0x52, 0x70, 0x0A, 0xB4, 0x01}};

// Works by member number alone: name lookup and type information are refused, so a caller must
// already know member 1.
class Answer final : public ComObject<IDispatch> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (member != 1) return DISP_E_MEMBERNOTFOUND;
    // A caller that wants no answer may pass null and still gets S_OK.
    if (result) {
      // Initialises rather than clears: the caller's VARIANT may hold garbage, which clearing
      // could take for a pointer to free.
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = 42;
    }
    return S_OK;
  }
};

class Factory final : public ComObject<IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return MakeComObject<Answer>()->QueryInterface(riid, object);
  }
  // No lock count is needed, since the runtime keeps a loaded library for the life of the process.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace
}  // namespace hr

// C linkage and default visibility keep the plain name in the library's export table, where the
// runtime looks it up, even when the build hides symbols by default.
extern "C" __attribute__((visibility("default"))) hr::HRESULT STDAPICALLTYPE
DllGetClassObject(hr::REFCLSID clsid, hr::REFIID riid, void** object) {
  if (!object) return hr::E_POINTER;
  *object = nullptr;
  if (!(clsid == hr::kTestClass)) return hr::CLASS_E_CLASSNOTAVAILABLE;
  return hr::MakeComObject<hr::Factory>()->QueryInterface(riid, object);
}
