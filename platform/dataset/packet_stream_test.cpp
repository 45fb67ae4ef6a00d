// A packet read while it arrives gives what the load of the whole packet
// gives, or raises what it raises, however its bytes are cut.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_cases.h"
#include "platform/dataset/packet_stream.h"
#include "platform/failure/failure.h"

namespace hr {
namespace {

using packet::LoadOptions;

// What a load gave: the fields, the row count and every cell, or the error.
template <class Load>
std::string Outcome(const Load& load) {
  try {
    const packet::Packet p = load();
    std::string out = std::to_string(p.row_count) + " rows:";
    for (const packet::FieldDesc& f : p.fields) out += " " + f.attr_name + "/" + f.type_name;
    return out + "\n" + testing::Cells(p);
  } catch (const Exception& e) {
    return std::string("error: ") + e.what();
  }
}

// text given to a stream in pieces of piece bytes, each read as it comes (on
// the stream's own thread, each waited for before the next comes, with
// threaded). With handed, written into a buffer of the producer's, with room
// for more than the packet, which Finish takes.
packet::Packet Streamed(std::string_view text, size_t piece, const LoadOptions& options, bool threaded = false,
                        bool utf8 = false, bool handed = false) {
  packet::PacketStream stream(utf8, options, !threaded);
  std::string own(text.size() + 7, '~');
  if (handed) stream.Begin(own.data(), own.size());
  else stream.Begin(text.size());
  for (size_t at = 0; at < text.size(); at += piece) {
    const std::string_view bytes = text.substr(at, piece);
    if (handed) {
      bytes.copy(own.data() + at, bytes.size());
      stream.Grew(at + bytes.size());
    } else {
      stream.Buffer().append(bytes);
      stream.Grew();
    }
    stream.Settle();
  }
  if (!handed) return stream.Finish();
  own.resize(text.size());
  return stream.Finish(std::move(own));
}

constexpr size_t kWhole = std::numeric_limits<size_t>::max();
// Segments of a row, of a few rows, of the usual size, each with the pieces
// it is fed in; the whole document.
const struct {
  LoadOptions options;
  std::vector<size_t> pieces;
} kWaysToRead[] = {
    {{false, 1, 1}, {1}}, {{false, 1, 3}, {5, 1000}}, {{false, 20, 4}, {3, kWhole}}, {{}, {64, kWhole}}, {{true, 1, 2}, {5}},
};

std::vector<std::string> AllPackets() {
  std::vector<std::string> packets = testing::PacketsOfEveryShape();
  for (const testing::RefusedPacket& c : testing::RowsRefusedInPieces()) packets.push_back(c.packet);
  for (const testing::RefusedPacket& c : testing::BadPackets()) packets.push_back(c.packet);
  // Heads that are not UTF-8, or say so in other ways; a declaration cut
  // off; ROWDATA with no rows.
  const std::string field = R"(<FIELD attrname="V" fieldtype="string"/>)";
  for (const char* decl :
       {R"(<?xml version="1.0" encoding="GBK"?>)", R"(<?xml version="1.0" encoding="utf8"?>)",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"GBK\"?>", R"(<?xml version="1.0" encoding="UTF-16"?>)",
        R"(<?xml version="1.0" encoding="x-no-such-code"?>)", "<?xml version=\"1.0\" encoding=\"GBK\""})
    packets.push_back(testing::MakePacket(field, "<ROW V=\"\xD6\xD0\"/><ROW V=\"&#x4E2D;\"/><ROW/>", decl));
  // Rows that get longer or shorter halfway: the rows the first ones make
  // the packet out to have are too few, or too many.
  std::string short_rows, long_rows;
  for (int i = 0; i < 100; ++i) short_rows += "<ROW V=\"s" + std::to_string(i) + "\"/>";
  for (int i = 0; i < 10; ++i) long_rows += "<ROW V=\"" + std::string(200, 'l') + std::to_string(i) + "\"/>";
  packets.push_back(testing::MakePacket(field, long_rows + short_rows));
  packets.push_back(testing::MakePacket(field, short_rows + long_rows));
  std::string empty = testing::MakePacket(field, "");
  packets.push_back(empty);
  packets.push_back(empty.replace(empty.find("<ROWDATA></ROWDATA>"), 19, "<ROWDATA/>"));
  return packets;
}

TEST(PacketStream, GivesWhatTheLoadGivesHoweverTheBytesCome) {
  for (const std::string& text : AllPackets()) {
    for (const auto& [o, pieces] : kWaysToRead) {
      const std::string loaded = Outcome([&] { return packet::LoadPacket(text, false, o); });
      for (const size_t piece : pieces)
        ASSERT_EQ(Outcome([&] { return Streamed(text, piece, o); }), loaded)
            << "pieces of " << piece << ", segments of " << o.segment_bytes << ":\n" << text;
      ASSERT_EQ(Outcome([&] { return Streamed(text, pieces[0], o, false, false, true); }), loaded)
          << "in the producer's buffer, segments of " << o.segment_bytes << ":\n" << text;
    }
    // On the stream's thread, its readers on the pool.
    ASSERT_EQ(Outcome([&] { return Streamed(text, 16, {false, 1, 3}, true); }),
              Outcome([&] { return packet::LoadPacket(text, false, {false, 1, 3}); }))
        << text;
    // Bytes that are UTF-8 whatever the head says.
    ASSERT_EQ(Outcome([&] { return Streamed(text, 64, {false, 1, 3}, false, true); }),
              Outcome([&] { return packet::LoadPacket(text, true); }))
        << text;
  }
}

TEST(PacketStream, WithoutBeginOrWhenNotSettledReadsTheSame) {
  const std::string text = testing::PacketsOfEveryShape()[2];
  const std::string loaded = Outcome([&] { return packet::LoadPacket(text); });
  // No room reserved: nothing is read before Finish.
  EXPECT_EQ(Outcome([&] {
              packet::PacketStream stream;
              stream.Buffer() = text;
              stream.Grew();
              return stream.Finish();
            }),
            loaded);
  // The readers as far behind as they happen to be.
  for (const auto& [o, pieces] : kWaysToRead)
    EXPECT_EQ(Outcome([&] {
                packet::PacketStream stream(false, o);
                stream.Begin(text.size());
                for (size_t at = 0; at < text.size(); at += 16) {
                  stream.Buffer().append(text, at, 16);
                  stream.Grew();
                }
                return stream.Finish();
              }),
              loaded);
}

TEST(PacketStream, StopPutsBackEveryByteTheReadersChanged) {
  const std::string text = testing::PacketsOfEveryShape()[2];
  const size_t half = text.size() / 2;
  packet::PacketStream stream(false, {false, 1, 3});
  stream.Begin(text.size());
  stream.Buffer().append(text, 0, half);
  stream.Grew();
  stream.Settle();
  // The rows that arrived are read: their values end at NULs written in place.
  ASSERT_NE(stream.Buffer().find('\0'), std::string::npos);
  stream.Stop();
  EXPECT_EQ(stream.Buffer(), text.substr(0, half));
  // Nothing more is read, and what Finish gives is still the packet.
  stream.Buffer().append(text, half);
  stream.Grew();
  stream.Settle();
  EXPECT_EQ(stream.Buffer(), text);
  EXPECT_EQ(Outcome([&] { return stream.Finish(); }), Outcome([&] { return packet::LoadPacket(text); }));
}

TEST(PacketStream, OverTheProducersBytesPutsBackWhatItChangedAndTakesOnlyThoseBytes) {
  const std::string text = testing::PacketsOfEveryShape()[2];
  const std::string loaded = Outcome([&] { return packet::LoadPacket(text); });
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "Finish given the bytes read" : "Finish given others");
    std::string own = text;
    packet::PacketStream stream(false, {false, 1, 3});
    stream.Begin(own.data(), own.size());
    stream.Grew(own.size() / 2);
    stream.Settle();
    ASSERT_NE(own.find('\0'), std::string::npos);  // values read in place
    if (same) {
      stream.Stop();
      EXPECT_EQ(own, text);
      EXPECT_EQ(Outcome([&] { return stream.Finish(std::move(own)); }), loaded);
    } else {
      // Other bytes are loaded as they are, and the bytes read are left alone
      // (their producer may have freed them).
      const std::string read = own;
      EXPECT_EQ(Outcome([&] { return stream.Finish(std::string(text)); }), loaded);
      EXPECT_EQ(own, read);
    }
  }
}

TEST(PacketStream, ADatasetTakesThePacketItRead) {
  packet::PacketStream stream;
  stream.Begin(testing::kReportPacket.size());
  stream.Buffer() += testing::kReportPacket;
  stream.Grew();
  TClientDataSet ds;
  ds.LoadFromLoadedPacket(stream.Finish());
  ASSERT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName(u"RPT_NAME").AsString(), u"  Monthly \u6708\u62A5 ");
  EXPECT_EQ(ds.FieldByName(u"CLL_FILE").AsBytes(), testing::kReportTemplate);
}

}  // namespace
}  // namespace hr
