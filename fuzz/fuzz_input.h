// Reading a fuzzer's bytes as the pieces a target needs: flags, small numbers,
// 8-bit text and UTF-16 text. Whatever is asked past the end reads as zero or
// empty, so every input is a valid case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/text.h"

namespace hr::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Remaining() const { return size_ - pos_; }

  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  template <typename T>
  T Number() {
    T value{};
    for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | Byte());
    return value;
  }

  // The next n bytes (fewer at the end).
  std::string_view Bytes(size_t n) {
    n = n < Remaining() ? n : Remaining();
    std::string_view out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  std::string_view Rest() { return Bytes(Remaining()); }

  // Text up to the next NUL byte (or the end), the NUL consumed.
  std::string_view Piece() {
    std::string_view rest(reinterpret_cast<const char*>(data_ + pos_), Remaining());
    size_t end = rest.find('\0');
    if (end == std::string_view::npos) end = rest.size();
    pos_ += end < rest.size() ? end + 1 : end;
    return rest.substr(0, end);
  }

  // The remaining bytes as UTF-16 code units, little-endian: any unit can
  // appear, unpaired surrogates included.
  String RestUtf16() {
    String out;
    out.reserve(Remaining() / 2);
    while (Remaining() >= 2) {
      uint8_t lo = Byte();
      out += static_cast<char16_t>(lo | (Byte() << 8));
    }
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Stops the run (a finding) when a property of the reader does not hold; the
// message says which.
[[noreturn]] void PropertyFailed(const char* what, const char* file, int line);

}  // namespace hr::fuzz

#define HR_FUZZ_CHECK(cond) \
  ((cond) ? (void)0 : ::hr::fuzz::PropertyFailed(#cond, __FILE__, __LINE__))
