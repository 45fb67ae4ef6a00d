// Compressed answers: a zlib stream inflated into one buffer, never beyond a
// cap the caller sets, since a few kilobytes of stream can promise gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hr {

// Inflates stream, one whole zlib stream (bytes after its end are ignored), to
// at most limit bytes. Raises hr::Exception "<what> is truncated", "<what> is
// corrupt: <reason>" or "<what> inflates to more than <limit> bytes". Where
// the system has a faster inflate for a whole buffer in memory it is used;
// the result, and the failure, are those of InflateStreamed.
std::string Inflate(std::string_view stream, int64_t limit, std::string_view what);

// How Inflate sizes its room. The default suits answers; tests and fuzz
// targets make the first part tiny to reach the whole-buffer inflate with
// small streams.
struct InflateOptions {
  size_t probe_bytes = 64 << 10;  // the stream's start whose rate sizes the room; shorter streams go through zlib alone
};
std::string Inflate(std::string_view stream, int64_t limit, std::string_view what, const InflateOptions& options);

// The same through zlib's stream inflate alone, the output grown as it comes:
// the reference that Inflate answers as.
std::string InflateStreamed(std::string_view stream, int64_t limit, std::string_view what);

}  // namespace hr
