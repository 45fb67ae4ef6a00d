// Owning wrappers for automation values: WideString owns one BSTR, OleVariant
// one VARIANT.
#pragma once

#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/oleauto.h"

namespace hr {

// Text held as a BSTR. The empty text is a null BSTR, so passing an empty
// WideString to an automation call passes null.
class WideString {
 public:
  WideString() = default;
  WideString(StringView text);  // NOLINT: converts like the platform's own string types
  WideString(const String& text) : WideString(StringView(text)) {}
  WideString(const char16_t* text) : WideString(StringView(text)) {}
  WideString(const WideString& other);
  WideString(WideString&& other) noexcept : bstr_(std::exchange(other.bstr_, nullptr)) {}
  WideString& operator=(WideString other) noexcept {
    std::swap(bstr_, other.bstr_);
    return *this;
  }
  ~WideString() { SysFreeString(bstr_); }

  // Takes over a BSTR without copying it.
  static WideString Attach(BSTR bstr) noexcept {
    WideString result;
    result.bstr_ = bstr;
    return result;
  }
  // Gives up the BSTR to the caller, who then frees it.
  BSTR Detach() noexcept { return std::exchange(bstr_, nullptr); }

  // The BSTR itself, still owned here; null for empty text.
  BSTR c_bstr() const noexcept { return bstr_; }
  UINT Length() const noexcept { return SysStringLen(bstr_); }
  bool IsEmpty() const noexcept { return Length() == 0; }
  StringView View() const noexcept { return BStrView(bstr_); }
  String ToString() const { return String(View()); }

 private:
  BSTR bstr_ = nullptr;
};

// A VARIANT that is cleared when it goes. It starts empty.
class OleVariant {
 public:
  OleVariant() { VariantInit(&v_); }
  OleVariant(const OleVariant& other);
  OleVariant(OleVariant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
  OleVariant& operator=(const OleVariant& other);
  ~OleVariant() { VariantClear(&v_); }

  static OleVariant FromInt(int32_t value);
  static OleVariant FromDouble(double value);
  static OleVariant FromText(StringView text);
  static OleVariant Null();

  VARIANT* get() noexcept { return &v_; }
  const VARIANT* get() const noexcept { return &v_; }
  VARIANT& operator*() noexcept { return v_; }
  const VARIANT& operator*() const noexcept { return v_; }
  VARIANT* operator->() noexcept { return &v_; }
  const VARIANT* operator->() const noexcept { return &v_; }

 private:
  VARIANT v_;
};

}  // namespace hr
