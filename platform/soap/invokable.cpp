/*
 * Formats interface ids as text and provides the root operations, which count references through
 * shared_ptr. An object must therefore already be owned by a shared_ptr when QueryInterface or
 * AddRef is called.
 */
#include "platform/soap/invokable.h"

namespace hr {

std::string TGUID::ToString() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < bytes_.size(); ++i) {
    // Gives groups of 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes_[i] >> 4];
    text += kHex[bytes_[i] & 15];
  }
  return text;
}

std::shared_ptr<IInvokable> IInvokable::QueryInterface(const TGUID& iid) {
  return iid == InterfaceId() ? shared_from_this() : nullptr;
}

std::shared_ptr<IInvokable> IInvokable::AddRef() { return shared_from_this(); }

void IInvokable::Release(std::shared_ptr<IInvokable>&& reference) noexcept { reference.reset(); }

}  // namespace hr
