#include "host/output_sink.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/failure/failure.h"

namespace hr::host {

OutputSink::OutputSink(Writer writer, size_t buffer_bytes)
    : writer_(std::move(writer)), buffer_(new char[buffer_bytes]), capacity_(buffer_bytes) {}

void OutputSink::Flush() {
  if (used_ == 0) return;
  const size_t n = used_;
  used_ = 0;
  writer_(std::string_view(buffer_.get(), n));
}

void OutputSink::Spill(std::string_view text) {
  Flush();
  if (text.size() >= capacity_) return writer_(text);  // large values go straight through
  std::memcpy(buffer_.get(), text.data(), text.size());
  used_ = text.size();
}

OutputSink::Writer StandardOutput() {
  return [](std::string_view bytes) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      const int error = errno;
      throw Exception(std::string_view("cannot write the output: " +
                                       (error ? std::generic_category().message(error) : "unknown error")));
    }
  };
}

}  // namespace hr::host
