// Interfaces that the SOAP runtime can implement over the wire.
//
// A contract is a class deriving from IInvokable with one pure virtual method
// per operation, in the order of its declaration; the runtime builds its
// implementation from the registration (inv_registry.h). References to an
// interface are counted: they are std::shared_ptr, and the object goes with
// the last of them.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hr {

// An interface identifier, written "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in
// hexadecimal digits of either case.
class TGUID {
 public:
  // A constant of malformed text does not compile; text read at run time that
  // is malformed throws std::invalid_argument.
  constexpr explicit TGUID(std::string_view text) {
    if (text.size() != 36) throw std::invalid_argument("interface id must have 36 characters");
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        if (text[i++] != '-') throw std::invalid_argument("interface id: '-' expected");
        continue;
      }
      bytes_[byte++] = static_cast<uint8_t>(Digit(text[i]) << 4 | Digit(text[i + 1]));
      i += 2;
    }
  }

  // Lower-case text form.
  std::string ToString() const;

  friend constexpr auto operator<=>(const TGUID&, const TGUID&) = default;

 private:
  static constexpr int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("interface id: hexadecimal digit expected");
  }

  std::array<uint8_t, 16> bytes_{};
};

class IInvokable : public std::enable_shared_from_this<IInvokable> {
 public:
  // The three root operations come first in every interface, before its own.
  // A new counted reference to the interface iid names, or none when this
  // object does not implement it.
  virtual std::shared_ptr<IInvokable> QueryInterface(const TGUID& iid);
  // A new counted reference to this object.
  virtual std::shared_ptr<IInvokable> AddRef();
  // Gives a counted reference back (reference is empty afterwards).
  virtual void Release(std::shared_ptr<IInvokable>&& reference) noexcept;

  virtual ~IInvokable() = default;

  // The identifier of the contract this object implements.
  virtual const TGUID& InterfaceId() const = 0;
};

}  // namespace hr
