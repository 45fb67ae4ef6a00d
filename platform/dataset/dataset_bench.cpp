// Loading a large data packet, beside a bare in-place parse of the same bytes.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstring>
#include <string>

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet.h"

namespace {

// rows records of five fields, as a large query answer looks.
std::string MakeBigPacket(int rows, const char* encoding = nullptr) {
  std::string p = "<?xml version=\"1.0\"";
  if (encoding) p += std::string(" encoding=\"") + encoding + "\"";
  p += " standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
       "<FIELD attrname=\"A0188\" fieldtype=\"i4\"/>"
       "<FIELD attrname=\"A0101\" fieldtype=\"string\" WIDTH=\"40\"/>"
       "<FIELD attrname=\"SALARY\" fieldtype=\"r8\"/>"
       "<FIELD attrname=\"HIRED\" fieldtype=\"dateTime\"/>"
       "<FIELD attrname=\"ACTIVE\" fieldtype=\"boolean\"/>"
       "</FIELDS><PARAMS LCID=\"2052\"/></METADATA><ROWDATA>";
  p.reserve(p.size() + static_cast<size_t>(rows) * 110);
  for (int i = 0; i < rows; ++i) {
    p += "<ROW A0188=\"" + std::to_string(i) + "\" A0101=\"Employee " + std::to_string(i % 9973) +
         (i % 7 == 0 ? " &amp; Co" : "") + "\" SALARY=\"" + std::to_string(1000 + i % 5000) + ".25\"" +
         " HIRED=\"20" + std::to_string(10 + i % 15) + "0131T13:05:07000\"" +
         (i % 3 == 0 ? "" : " ACTIVE=\"TRUE\"") + "/>";
  }
  p += "</ROWDATA></DATAPACKET>";
  return p;
}

const std::string& Packet(int rows) {
  static const std::string packet = MakeBigPacket(rows);
  return packet;
}

constexpr unsigned kDatasetOptions =
    pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol | pugi::parse_doctype;

// Any reader of the parsed tree visits every ROW attribute once; walk says
// whether to do that (touching each name and value) after the parse.
void Parse(benchmark::State& state, unsigned options, bool walk) {
  const std::string& packet = Packet(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = packet;
    state.ResumeTiming();
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer_inplace(copy.data(), copy.size(), options, pugi::encoding_utf8));
    if (!walk) continue;
    size_t sum = 0;
    for (pugi::xml_node row = doc.document_element().child("ROWDATA").first_child(); row; row = row.next_sibling())
      for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute())
        sum += static_cast<unsigned char>(a.name()[0]) + std::strlen(a.value());
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packet.size()));
}

void BM_PugixmlInPlaceParse(benchmark::State& state) { Parse(state, kDatasetOptions, false); }
void BM_PugixmlInPlaceParseDefault(benchmark::State& state) { Parse(state, pugi::parse_default, false); }
void BM_PugixmlParseAndWalk(benchmark::State& state) { Parse(state, kDatasetOptions, true); }

void Load(benchmark::State& state, const std::string& packet) {
  hr::TClientDataSet ds;
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = packet;
    ds.ResetData();
    state.ResumeTiming();
    ds.LoadFromPacket(std::move(copy));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packet.size()));
  state.counters["rows"] = ds.RecordCount();
}

void BM_LoadFromPacket(benchmark::State& state) { Load(state, Packet(static_cast<int>(state.range(0)))); }

// The same rows declared in another code page: converted to UTF-8 first.
void BM_LoadFromPacketGbk(benchmark::State& state) {
  static const std::string packet = MakeBigPacket(static_cast<int>(state.range(0)), "GBK");
  Load(state, packet);
}

// A packet of about a megabyte, the size of most answers, read with the rows
// shared among threads once each gets segment_bytes (range 1; 0: one thread):
// where that sharing starts to pay.
void BM_LoadSmallPacket(benchmark::State& state) {
  static const std::string packet = MakeBigPacket(9000);
  hr::packet::LoadOptions options;
  options.segment_bytes = state.range(1) ? static_cast<size_t>(state.range(1)) : packet.size() * 2;
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = packet;
    state.ResumeTiming();
    benchmark::DoNotOptimize(hr::packet::LoadPacket(std::move(copy), true, options));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packet.size()));
}

// Reading every value back as text once.
void BM_ReadAllAsString(benchmark::State& state) {
  hr::TClientDataSet ds;
  ds.LoadFromPacket(Packet(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    size_t chars = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
      for (int f = 0; f < ds.FieldCount(); ++f) chars += ds.Fields(f).AsString().size();
    benchmark::DoNotOptimize(chars);
  }
  state.SetItemsProcessed(state.iterations() * ds.RecordCount() * ds.FieldCount());
}

constexpr int kRows = 1000000;
BENCHMARK(BM_PugixmlInPlaceParse)->Arg(kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlInPlaceParseDefault)->Arg(kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParseAndWalk)->Arg(kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromPacket)->Arg(kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromPacketGbk)->Arg(kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSmallPacket)
    ->Args({0, 0})->Args({0, 512 << 10})->Args({0, 256 << 10})->Args({0, 128 << 10})->Args({0, 64 << 10})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadAllAsString)->Arg(kRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
