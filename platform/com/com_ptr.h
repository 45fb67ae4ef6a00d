// ComPtr: one counted reference to an interface, released when it goes.
#pragma once

#include <type_traits>
#include <utility>

#include "platform/com/com_error.h"
#include "platform/com/interfaces.h"

namespace hr {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference to p.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  ComPtr(ComPtr<U> other) noexcept : p_(other.Detach()) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Adopts a reference the caller already owns.
  static ComPtr Attach(T* p) {
    ComPtr result;
    result.p_ = p;
    return result;
  }
  T* Detach() noexcept { return std::exchange(p_, nullptr); }
  void Reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }

  T* Get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // Releases the current reference and answers the slot for an out argument.
  T** Put() noexcept {
    Reset();
    return &p_;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

  // The interface U of the same object; empty when it is not supported.
  template <class U>
  ComPtr<U> As(HRESULT* hr = nullptr) const {
    ComPtr<U> result;
    HRESULT code = p_ ? p_->QueryInterface(IidOf<U>(), result.PutVoid()) : E_POINTER;
    if (hr) *hr = code;
    if (FAILED(code)) result.Reset();
    return result;
  }
  // As As, but raises EOleSysError when the interface is not supported.
  template <class U>
  ComPtr<U> Require() const {
    HRESULT hr = S_OK;
    ComPtr<U> result = As<U>(&hr);
    OleCheck(FAILED(hr) ? hr : (result ? S_OK : E_NOINTERFACE));
    return result;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace hr
