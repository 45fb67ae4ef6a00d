/*
 * Gathers appended bytes in one buffer and passes them to the writer in order, when the buffer is
 * full or on Flush.
 */
#include "host/output_sink.h"

#include "platform/console/console.h"

namespace hr::host {

OutputSink::OutputSink(Writer writer, size_t buffer_bytes)
    : writer_(std::move(writer)), buffer_(new char[buffer_bytes]), capacity_(buffer_bytes) {}

void OutputSink::Flush() {
  if (used_ == 0) return;
  const size_t n = used_;
  // Reset before the call, so that bytes whose write throws are not sent again by a later Flush.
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
  return [](std::string_view bytes) { WriteStdout(bytes); };
}

}  // namespace hr::host
