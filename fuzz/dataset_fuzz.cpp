// Data packets are the server's answers: the loader must refuse any bytes it
// cannot take with an exception, and every field of what it took must read.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "fuzz/fuzz_input.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_fixture.h"
#include "platform/dataset/packet_reader.h"
#include "platform/dataset/packet_stream.h"
#include "platform/failure/failure.h"
#include "platform/markup/escaped_text.h"

namespace {

using namespace hr;

constexpr int kReadRecords = 64;

// Reads every value every way; conversions a field cannot make raise.
void ReadAll(const TField& field) {
  (void)field.IsNull();
  (void)field.AsString();
  try { (void)field.AsLargeInt(); } catch (const Exception&) {}
  try { (void)field.AsInteger(); } catch (const Exception&) {}
  try { (void)field.AsFloat(); } catch (const Exception&) {}
  try { (void)field.AsBoolean(); } catch (const Exception&) {}
  try { (void)field.AsBytes(); } catch (const Exception&) {}
}

// Loads with load, then reads the records; a refused packet leaves it closed.
template <typename Load>
void LoadAndRead(Load load) {
  TClientDataSet ds;
  try {
    load(ds);
  } catch (const Exception&) {
    HR_FUZZ_CHECK(!ds.Active());
    return;
  }
  HR_FUZZ_CHECK(ds.Active());
  int records = 0;
  for (ds.First(); !ds.Eof() && records < kReadRecords; ds.Next(), ++records) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
      ReadAll(ds.Fields(i));
      HR_FUZZ_CHECK(ds.FindField(ds.Fields(i).FieldName()) != nullptr);
    }
  }
  HR_FUZZ_CHECK(records == kReadRecords || records == ds.RecordCount());
}

// Rows read apart, on one thread and on three in segments of a row, take and
// refuse what one parse of the whole document does, and give the same cells.
void CompareWaysToRead(std::string_view bytes) {
  const auto cells = [&](const packet::LoadOptions& options) -> std::optional<std::string> {
    try {
      return testing::Cells(packet::LoadPacket(std::string(bytes), false, options));
    } catch (const Exception&) {
      return std::nullopt;
    }
  };
  const std::optional<std::string> whole = cells({true, 0, 1});
  HR_FUZZ_CHECK(cells({false, 1, 3}) == whole);
  HR_FUZZ_CHECK(cells({false, std::numeric_limits<size_t>::max(), 1}) == whole);
}

// The packet read while it arrives, in pieces of sizes the input's bytes
// choose, some of them read before the next comes: what the load of the
// whole packet gives, or its refusal; and Stop puts back every byte.
void CompareStreamed(std::string_view bytes) {
  const packet::LoadOptions options{false, 1, 3};
  const auto outcome = [](const auto& load) -> std::optional<std::string> {
    try {
      const packet::Packet p = load();
      std::string out = std::to_string(p.row_count) + ":";
      for (const packet::FieldDesc& f : p.fields) out += f.attr_name + "/" + f.type_name + ",";
      return out + testing::Cells(p);
    } catch (const Exception&) {
      return std::nullopt;
    }
  };
  // In Grew, every piece read as it comes; on the stream's thread, some of
  // them. With handed, in a buffer of the producer's that Finish takes.
  const auto streamed = [&](size_t stop_at, bool in_grew, bool handed) {
    packet::PacketStream stream(false, options, in_grew);
    std::string own(bytes.size(), '\0');
    if (handed) stream.Begin(own.data(), own.size());
    else stream.Begin(bytes.size());
    uint8_t seed = 0;
    for (const char c : bytes) seed = static_cast<uint8_t>(seed * 31 + static_cast<uint8_t>(c));
    for (size_t at = 0; at < bytes.size();) {
      const std::string_view piece = bytes.substr(at, 1 + (seed = static_cast<uint8_t>(seed * 13 + 7)) % 47);
      if (handed) piece.copy(own.data() + at, piece.size());
      else stream.Buffer().append(piece);
      at += piece.size();
      if (handed) stream.Grew(at);
      else stream.Grew();
      if (seed % 8 == 0) stream.Settle();
      if (at >= stop_at && stop_at < bytes.size()) {
        stream.Settle();
        stream.Stop();
        HR_FUZZ_CHECK(handed ? own.substr(0, at) == bytes.substr(0, at)
                             : stream.Buffer() == bytes.substr(0, stream.Buffer().size()));
        stop_at = bytes.size();
      }
    }
    return handed ? stream.Finish(std::move(own)) : stream.Finish();
  };
  const std::optional<std::string> loaded = outcome([&] { return packet::LoadPacket(std::string(bytes), false, options); });
  HR_FUZZ_CHECK(outcome([&] { return streamed(bytes.size(), true, false); }) == loaded);
  HR_FUZZ_CHECK(outcome([&] { return streamed(bytes.size() / 2, bytes.size() % 2, false); }) == loaded);
  HR_FUZZ_CHECK(outcome([&] { return streamed(bytes.size() / 3, bytes.size() % 3 == 0, true); }) == loaded);
}

// The bytes as one attribute value (without the quote, "<" and NUL, which
// would end it or make it no plain value): read in place as the parser reads it.
void CompareValueReading(std::string_view bytes) {
  std::string value;
  for (const char c : bytes.substr(0, 256))
    if (c != '"' && c != '<' && c != '\0') value += c;
  std::string doc = "<a v=\"" + value + "\"/>";
  pugi::xml_document parsed;
  HR_FUZZ_CHECK(parsed.load_buffer_inplace(doc.data(), doc.size(), packet::kParseOptions, pugi::encoding_utf8));
  const std::string_view expected = parsed.first_child().attribute("v").value();
  std::string in_place = value + '"';
  const markup::AttributeValue read = markup::ReadAttributeValue(in_place.data(), '"');
  HR_FUZZ_CHECK(read.end == in_place.data() + in_place.size());
  HR_FUZZ_CHECK(std::string_view(in_place.data(), read.length) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LoadAndRead([&](TClientDataSet& ds) { ds.LoadFromPacket(std::string(bytes)); });
  // The same packet once its text has been decoded.
  LoadAndRead([&](TClientDataSet& ds) { ds.LoadFromPacketText(FromUtf8(bytes)); });
  CompareWaysToRead(bytes);
  CompareStreamed(bytes);
  CompareValueReading(bytes);
  return 0;
}
