// Where hrreport's output goes: bytes gathered into large writes and handed to
// one writer (standard output, or a string in tests).
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

namespace hr::host {

class OutputSink {
 public:
  // Takes each gathered run of bytes; raises when it cannot write them.
  using Writer = std::function<void(std::string_view)>;

  explicit OutputSink(Writer writer, size_t buffer_bytes = size_t{1} << 20);
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  // What was not flushed is dropped: output ends with Flush, which can fail.
  ~OutputSink() = default;

  void Append(std::string_view text) {
    if (text.size() > capacity_ - used_) return Spill(text);
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void Append(char c) {
    if (used_ == capacity_) Flush();
    buffer_[used_++] = c;
  }
  // Room for n more bytes (n at most the buffer's size); Commit(end) after
  // writing them says where they end.
  char* Room(size_t n) {
    if (n > capacity_ - used_) Flush();
    return buffer_.get() + used_;
  }
  void Commit(const char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }

  // Hands what is gathered to the writer.
  void Flush();
  // Appends a large run of bytes without copying it: what is gathered, then
  // text, go to the writer.
  void Write(std::string_view text) {
    Flush();
    if (!text.empty()) writer_(text);
  }

 private:
  void Spill(std::string_view text);

  Writer writer_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_;
  size_t used_ = 0;
};

// Standard output. A write that fails raises hr::Exception with the system's
// reason ("cannot write the output: No space left on device").
OutputSink::Writer StandardOutput();

}  // namespace hr::host
