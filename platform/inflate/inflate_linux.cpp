// libdeflate inflates a whole buffer about twice as fast as zlib's stream
// inflate, but needs room for all of the output before it starts, and a zlib
// stream does not say how long it inflates. The room comes from the rate at
// which the stream's first bytes inflate (zlib inflates them), with a margin;
// a stream that inflates faster later on, and one that libdeflate refuses, is
// taken up by zlib again from where it stopped, which grows its output as it
// goes and gives the failure of the reference.
#include <libdeflate.h>

#include <algorithm>
#include <memory>

#include "platform/inflate/inflate.h"
#include "platform/inflate/stream_inflater.h"
#include "platform/memory/memory.h"

namespace hr {
namespace {

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Inflates stream whole into out, which must already be as long as the room.
libdeflate_result InflateWhole(std::string_view stream, std::string& out) {
  const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
  if (!d) return LIBDEFLATE_BAD_DATA;  // zlib's inflate says what it makes of it
  size_t in_used = 0, out_used = 0;
  // Given a place for the input it read, libdeflate accepts bytes after the
  // stream's end, as zlib's inflate does.
  const libdeflate_result rc = libdeflate_zlib_decompress_ex(d.get(), stream.data(), stream.size(), out.data(),
                                                              out.size(), &in_used, &out_used);
  if (rc == LIBDEFLATE_SUCCESS) out.resize(out_used);
  return rc;
}

}  // namespace

std::string Inflate(std::string_view stream, int64_t limit, std::string_view what, const InflateOptions& options) {
  inflate::StreamInflater probe(stream, limit, what);
  if (probe.Run(options.probe_bytes)) return probe.Take();
  const double guess = static_cast<double>(stream.size()) * probe.Rate() * 1.1 + 65536.0;
  const auto room = static_cast<size_t>(std::min(guess, static_cast<double>(limit)));
  {
    std::string out;
    ReserveLarge(out, room);
    out.resize(room);
    const libdeflate_result rc = InflateWhole(stream, out);
    if (rc == LIBDEFLATE_SUCCESS) return out;
    // Anything else, a full room at the cap included, goes to zlib's inflate:
    // libdeflate is laxer about some malformed Huffman tables and may fill the
    // room where zlib's inflate stops on a corrupt block first.
  }
  probe.Run();
  return probe.Take();
}

std::string Inflate(std::string_view stream, int64_t limit, std::string_view what) {
  return Inflate(stream, limit, what, {});
}

}  // namespace hr
