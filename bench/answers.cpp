/*
 * Builds the XML data packets that the benchmark serves and turns them into service answers.
 * MakeRowsPacket and MakeReportPacket write a packet's text, Wrap encodes that text for a mode,
 * and QueryAnswer puts the result in a SOAP response. PacketBytesFor runs the same chain on a
 * sample to learn how large a packet gives a wanted answer size. The generator starts from the
 * same seed in each call, so equal arguments give equal packets.
 */
#include "bench/answers.h"

#include <cstdio>

#include "platform/base64/base64.h"
#include "service/answer_wrap.h"
#include "service/soap_message.h"

namespace hr::bench {

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::kPlain: return "plain";
    case Mode::kBase64: return "base64";
    case Mode::kCipher: return "cipher";
    case Mode::kZip: return "zip";
  }
  return "?";
}

namespace {

// Joined in this order: FIELD elements go between head and middle, ROW elements between middle and
// tail.
constexpr std::string_view kPacketHead =
    "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
constexpr std::string_view kPacketMiddle = "</FIELDS><PARAMS LCID=\"2052\"/></METADATA><ROWDATA>";
constexpr std::string_view kPacketTail = "</ROWDATA></DATAPACKET>";

// A small generator of its own, so every run builds the same bytes.
struct Lcg {
  uint64_t state = 88172645463325252ull;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the high 31 bits: the low bits of such a generator repeat after short periods, and the
    // callers take small remainders.
    return static_cast<uint32_t>(state >> 33);
  }
};

}  // namespace

Packet MakeRowsPacket(size_t bytes) {
  Packet p;
  std::string& s = p.text;
  s.reserve(bytes + 256);
  s += kPacketHead;
  s += "<FIELD attrname=\"A0188\" fieldtype=\"i4\"/>"
       "<FIELD attrname=\"A0101\" fieldtype=\"string\" WIDTH=\"40\"/>"
       "<FIELD attrname=\"DEPT\" fieldtype=\"string\" WIDTH=\"20\"/>"
       "<FIELD attrname=\"SALARY\" fieldtype=\"r8\"/>"
       "<FIELD attrname=\"HIRED\" fieldtype=\"dateTime\"/>";
  s += kPacketMiddle;
  Lcg rng;
  char row[256];
  // The tail is counted in the test, so the packet passes bytes by less than one row. A size too
  // small for the head and fields gives a packet with no rows.
  while (s.size() + kPacketTail.size() < bytes) {
    char name[13];
    for (int i = 0; i < 12; ++i) name[i] = static_cast<char>('a' + rng.Next() % 26);
    name[0] = static_cast<char>(name[0] - 32);
    name[12] = '\0';
    const uint32_t r = rng.Next();
    // One draw feeds all the columns after the name. For r = 12345 they are "&amp; Co", D145,
    // 4345.45 and 20101026: the day stops at 28, so it exists in every month. The ampersand is
    // written escaped because the row is appended as raw XML.
    std::snprintf(row, sizeof row,
                  "<ROW A0188=\"%d\" A0101=\"%s %s\" DEPT=\"D%03u\" SALARY=\"%u.%02u\" "
                  "HIRED=\"20%02u%02u%02uT08:30:00000\"/>",
                  p.rows, name, (r & 1) ? "&amp; Co" : "Li", r % 200, 1000 + r % 9000, r % 100,
                  10 + r % 15, 1 + r % 12, 1 + r % 28);
    s += row;
    ++p.rows;
  }
  s += kPacketTail;
  return p;
}

Packet MakeReportPacket(int32_t report_id, size_t template_bytes) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet rows=\"60000\" cols=\"8\">\n";
  doc.reserve(template_bytes + 256);
  doc += "<user-string index=\"6\">&lt;B&gt;Name;Dept;Salary;Hired;&lt;/B&gt;</user-string>\n";
  doc += "<user-double index=\"1\">2.5</user-double>\n";
  Lcg rng;
  char line[160];
  for (int row = 1; doc.size() < template_bytes; ++row) {
    // The size is tested before each cell too, so the last sheet row may have fewer than eight.
    for (int col = 0; col < 8 && doc.size() < template_bytes; ++col) {
      const uint32_t r = rng.Next();
      if (col % 2)
        std::snprintf(line, sizeof line, "<cell col=\"%d\" row=\"%d\" type=\"number\">%u.%u</cell>\n", col, row,
                      r % 100000, r % 10);
      else
        std::snprintf(line, sizeof line, "<cell col=\"%d\" row=\"%d\">Label %u of row %d</cell>\n", col, row,
                      r % 1000, row);
      doc += line;
    }
    if (row % 50 == 0) doc += "<note col=\"0\" row=\"" + std::to_string(row) + "\">checked</note>\n";
  }
  doc += "</sheet>\n";

  Packet p;
  p.rows = 1;
  p.text += kPacketHead;
  p.text += "<FIELD attrname=\"RPT_ID\" fieldtype=\"i4\"/>"
            "<FIELD attrname=\"RPT_NAME\" fieldtype=\"string\" WIDTH=\"100\"/>"
            "<FIELD attrname=\"CLL_FILE\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
            "<FIELD attrname=\"RPT_CLASS\" fieldtype=\"string\" WIDTH=\"20\"/>"
            "<FIELD attrname=\"RPT_TYPE\" fieldtype=\"i4\"/>";
  p.text += kPacketMiddle;
  p.text += "<ROW RPT_ID=\"" + std::to_string(report_id) + "\" RPT_NAME=\" bench template \" CLL_FILE=\"";
  // template_bytes counts the document before this encoding, which makes it about a third longer
  // in the packet.
  p.text += Base64Encode(doc);
  p.text += "\" RPT_CLASS=\"bench\" RPT_TYPE=\"1\"/>";
  p.text += kPacketTail;
  return p;
}

std::string Wrap(const std::string& packet, Mode mode) {
  switch (mode) {
    case Mode::kPlain: return packet;
    case Mode::kBase64: return WrapAnswer(packet, ModeTag::kWrapped, AnswerMode::kBase64);
    case Mode::kCipher: return WrapAnswer(packet, ModeTag::kWrapped, AnswerMode::kCipher);
    // The compressed stream travels as base64 too; the tag sets it apart from a plain base64
    // answer.
    case Mode::kZip: return WrapAnswer(packet, ModeTag::kZipped, AnswerMode::kBase64);
  }
  return packet;
}

std::string QueryAnswer(const std::string& text) { return SoapResponse("D_ExecuteQueryWithNoFielInfo", text); }

size_t PacketBytesFor(size_t wire_bytes, Mode mode) {
  const Packet sample = MakeRowsPacket(size_t{1} << 20);
  // The ratio includes the SOAP envelope. At a ratio of 4/3, 16 MB on the wire asks for a 12 MB
  // packet; a mode that compresses has a lower ratio and gets a larger packet.
  const double ratio = static_cast<double>(QueryAnswer(Wrap(sample.text, mode)).size()) /
                       static_cast<double>(sample.text.size());
  return static_cast<size_t>(static_cast<double>(wire_bytes) / ratio);
}

}  // namespace hr::bench
