// ComObject: the reference counting and QueryInterface of an object that
// implements the interfaces it is given.
//
//   class Sink final : public ComObject<IPropertyNotifySink> { ... };
//   ComPtr<IPropertyNotifySink> sink = MakeComObject<Sink>();
//
// The object starts with no reference; MakeComObject hands out the first one.
// QueryInterface answers every listed interface and each interface it derives
// from; an object that answers further ids (a dispatch-only interface, say)
// overrides QueryOther.
#pragma once

#include <atomic>
#include <type_traits>
#include <utility>

#include "platform/com/com_ptr.h"
#include "platform/com/interfaces.h"

namespace hr {

template <class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (!(Find<First>(riid, object) || (Find<Rest>(riid, object) || ...))) {
      *object = QueryOther(riid);
      if (!*object) return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Further interfaces this object answers (without a reference taken).
  virtual void* QueryOther(REFIID) { return nullptr; }

 private:
  template <class I, class Walk = I>
  bool Find(REFIID riid, void** object) {
    if constexpr (std::is_void_v<Walk>) {
      return false;
    } else {
      if (riid == IidOf<Walk>()) {
        *object = static_cast<Walk*>(static_cast<I*>(this));
        return true;
      }
      return Find<I, typename InterfaceInfo<Walk>::Base>(riid, object);
    }
  }

  std::atomic<ULONG> refs_{0};
};

template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace hr
