#include "platform/inflate/stream_inflater.h"

#include <algorithm>

#include "platform/failure/failure.h"
#include "platform/inflate/inflate.h"
#include "platform/memory/memory.h"

namespace hr::inflate {

StreamInflater::StreamInflater(std::string_view stream, int64_t limit, std::string_view what)
    : stream_(stream), limit_(limit), what_(what) {
  if (inflateInit(&z_) != Z_OK) throw Exception(std::string_view("cannot start the decompressor"));
  z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream_.data()));
}

StreamInflater::~StreamInflater() { inflateEnd(&z_); }

void StreamInflater::Fail(const std::string& why) const { throw Exception(what_ + " " + why); }

void StreamInflater::FailOverLimit() const { Fail("inflates to more than " + std::to_string(limit_) + " bytes"); }

// Room for as much more as the input left to stop promises at the rate so
// far, and at least a quarter more: the packet is not doubled in memory for
// the last few rows of a large answer. The first room is four times the input.
// The room goes one byte past the limit, so that an output of just the limit
// is told from a longer one.
void StreamInflater::Grow(size_t stop) {
  double next;
  if (out_.empty()) {
    next = static_cast<double>(std::max<size_t>(stop * 4, 4096));
  } else {
    const double left = static_cast<double>(stop - z_.total_in);
    const double promised = left * Rate() * 1.1 + 65536.0;
    next = std::max(static_cast<double>(used_) + promised, static_cast<double>(used_) * 1.25);
  }
  const auto size = static_cast<size_t>(std::min(static_cast<double>(limit_) + 1, next));
  ReserveLarge(out_, size - out_.size());
  out_.resize(size);
}

double StreamInflater::Rate() const {
  return static_cast<double>(used_) / static_cast<double>(std::max<uLong>(z_.total_in, 1));
}

bool StreamInflater::Run(size_t input) {
  const size_t stop = std::min(input, stream_.size());
  while (true) {
    if (used_ == out_.size()) Grow(stop);
    z_.avail_in = static_cast<uInt>(std::min<size_t>(stop - z_.total_in, size_t{1} << 30));
    z_.next_out = reinterpret_cast<Bytef*>(out_.data() + used_);
    z_.avail_out = static_cast<uInt>(std::min<size_t>(out_.size() - used_, size_t{1} << 30));
    const int rc = ::inflate(&z_, Z_NO_FLUSH);
    used_ = static_cast<size_t>(reinterpret_cast<char*>(z_.next_out) - out_.data());
    if (static_cast<int64_t>(used_) > limit_) FailOverLimit();
    if (rc == Z_STREAM_END) return true;
    if (rc == Z_BUF_ERROR && z_.avail_in == 0) {
      if (z_.total_in < stream_.size()) return false;  // stopped where asked
      Fail("is truncated");
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR)
      Fail("is corrupt: " + std::string(z_.msg ? z_.msg : "error " + std::to_string(rc)));
  }
}

std::string StreamInflater::Take() {
  out_.resize(used_);
  return std::move(out_);
}

}  // namespace hr::inflate

namespace hr {

std::string InflateStreamed(std::string_view stream, int64_t limit, std::string_view what) {
  inflate::StreamInflater z(stream, limit, what);
  z.Run();
  return z.Take();
}

}  // namespace hr
