/*
 * Holds the copying and building parts of the owning BSTR and VARIANT wrappers. Each copy gets its
 * own string or reference, so both sides can free theirs independently.
 */
#include "platform/com/wide_string.h"

#include "platform/com/com_error.h"

namespace hr {

WideString::WideString(StringView text) : bstr_(text.empty() ? nullptr : AllocBStr(text)) {}

WideString::WideString(const WideString& other)
    : bstr_(other.bstr_ ? AllocBStr(other.View()) : nullptr) {}

// VariantCopy clears its destination first, so v_ must be a valid empty value by then.
OleVariant::OleVariant(const OleVariant& other) : OleVariant() {
  OleCheck(VariantCopy(&v_, &other.v_));
}

OleVariant& OleVariant::operator=(const OleVariant& other) {
  OleCheck(VariantCopy(&v_, &other.v_));
  return *this;
}

OleVariant OleVariant::FromInt(int32_t value) {
  OleVariant v;
  v->vt = VT_I4;
  v->lVal = value;
  return v;
}

OleVariant OleVariant::FromDouble(double value) {
  OleVariant v;
  v->vt = VT_R8;
  v->dblVal = value;
  return v;
}

OleVariant OleVariant::FromText(StringView text) {
  OleVariant v;
  v->bstrVal = AllocBStr(text);
  // Set after the allocation: if that throws, v is still VT_EMPTY and its destructor frees
  // nothing.
  v->vt = VT_BSTR;
  return v;
}

OleVariant OleVariant::Null() {
  OleVariant v;
  v->vt = VT_NULL;
  return v;
}

}  // namespace hr
