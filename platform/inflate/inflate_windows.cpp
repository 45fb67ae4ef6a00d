// libdeflate is not built for the 32-bit target, whose address space is also
// the tighter one for room sized ahead: zlib's stream inflate serves alone.
#include "platform/inflate/inflate.h"

namespace hr {

std::string Inflate(std::string_view stream, int64_t limit, std::string_view what, const InflateOptions&) {
  return InflateStreamed(stream, limit, what);
}

std::string Inflate(std::string_view stream, int64_t limit, std::string_view what) {
  return InflateStreamed(stream, limit, what);
}

}  // namespace hr
