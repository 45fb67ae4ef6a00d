// zlib's stream inflate of one stream, which may be stopped after a part of its
// input and taken up again: Inflate reads the rate of a stream's start with it.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hr::inflate {

class StreamInflater {
 public:
  StreamInflater(std::string_view stream, int64_t limit, std::string_view what);
  ~StreamInflater();
  StreamInflater(const StreamInflater&) = delete;
  StreamInflater& operator=(const StreamInflater&) = delete;

  // Inflates on until the stream ends (true) or until input bytes of it in
  // all have gone in (false). Raises the failures Inflate describes.
  bool Run(size_t input = SIZE_MAX);
  // Output bytes per input byte so far.
  double Rate() const;
  // The output, once Run has answered true.
  std::string Take();
  // Raises "<what> <why>".
  [[noreturn]] void Fail(const std::string& why) const;
  // Raises "<what> inflates to more than <limit> bytes".
  [[noreturn]] void FailOverLimit() const;

 private:
  void Grow(size_t stop);

  std::string_view stream_;
  int64_t limit_;
  std::string what_;
  z_stream z_{};
  std::string out_;
  size_t used_ = 0;
};

}  // namespace hr::inflate
