// The packet document: encoding, parse, and the DATAPACKET frame around the
// field descriptions and the rows.
//
// A large packet is nearly all ROWDATA. Parsed as one document, its rows
// become a node tree about twice the packet's size that is written once, read
// once and thrown away, and the fresh memory under it costs more than the
// parse. So the frame (everything but the rows) is parsed on its own, and the
// rows in pieces of a few kilobytes, each into the same small document that
// stays in the cache. The values are still parsed where they lie in the
// buffer. Whatever does not fit that shape goes through the parse of the whole
// document, so both ways accept and refuse the same packets.
#include <cstring>
#include <optional>
#include <string>

#include "platform/dataset/packet_encoding.h"
#include "platform/dataset/packet_reader.h"
#include "platform/dataset/packet_values.h"
#include "platform/failure/failure.h"

namespace hr::packet {
namespace {

// What a packet needs: attribute values with their character references and
// white-space rules. A DOCTYPE is parsed only so that it can be refused.
constexpr unsigned kParseOptions =
    pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol | pugi::parse_doctype;

[[noreturn]] void Malformed(const pugi::xml_parse_result& parsed, size_t base) {
  throw Exception(std::string("Malformed data packet: ") + parsed.description() + " at offset " +
                  std::to_string(base + static_cast<size_t>(parsed.offset)));
}

pugi::xml_node DocumentElement(const pugi::xml_document& doc) {
  pugi::xml_node root;
  for (pugi::xml_node n : doc.children()) {
    if (n.type() == pugi::node_doctype)
      throw Exception(std::string_view("Data packets with a DOCTYPE (DTD or entity declarations) are not accepted"));
    if (n.type() != pugi::node_element) continue;
    if (root) throw Exception(std::string_view("Malformed data packet: more than one root element"));
    root = n;
  }
  return root;
}

// The parts of a parsed frame the rows need.
pugi::xml_node FieldsOf(const pugi::xml_document& doc) {
  const pugi::xml_node root = DocumentElement(doc);
  if (std::string_view(root.name()) != "DATAPACKET")
    throw Exception("Not a data packet: the root element is '" + Excerpt(root.name()) + "'");
  const pugi::xml_node metadata = root.child("METADATA");
  if (!metadata) throw Exception(std::string_view("Data packet has no METADATA"));
  const pugi::xml_node fields = metadata.child("FIELDS");
  if (!fields) throw Exception(std::string_view("Data packet has no METADATA/FIELDS"));
  return fields;
}

void LoadWhole(Packet& packet) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer_inplace(packet.buffer.data(), packet.buffer.size(), kParseOptions, pugi::encoding_utf8);
  if (!parsed) Malformed(parsed, 0);
  packet.fields = ReadFields(FieldsOf(doc));
  ReadRows(DocumentElement(doc).child("ROWDATA"), packet);
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether text, after prefix, is white space, the close tag of name and white
// space again; rest is what follows.
bool SkipCloseTag(std::string_view& text, std::string_view name) {
  if (!text.starts_with("</") || !text.substr(2).starts_with(name)) return false;
  text.remove_prefix(2 + name.size());
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  if (!text.starts_with('>')) return false;
  text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  return true;
}

// Where the rows lie, found by searching the text: the content of the first
// ROWDATA element when the packet ends right after it. Trusted only once the
// frame around it has parsed as that element with nothing in it.
struct RowSpan {
  size_t name;   // offset of "ROWDATA" in its start tag
  size_t begin;  // after the start tag
  size_t end;    // at the close tag
};

std::optional<RowSpan> FindRows(std::string_view text) {
  const size_t open = text.find("<ROWDATA");
  if (open == text.npos) return std::nullopt;
  const size_t gt = text.find('>', open);
  if (gt == text.npos || text[gt - 1] == '/') return std::nullopt;
  const size_t close = text.rfind("</ROWDATA");
  if (close == text.npos || close <= gt) return std::nullopt;
  std::string_view tail = text.substr(close);
  if (!SkipCloseTag(tail, "ROWDATA") || !SkipCloseTag(tail, "DATAPACKET") || !tail.empty()) return std::nullopt;
  return RowSpan{open + 1, gt + 1, close};
}

// Reads the rows of span piece by piece. Pieces end before a "<"; one that
// does not parse on its own (it may end inside a comment or a CDATA section)
// is put back as it was and parsed with everything after it in one.
void ReadRowPieces(Packet& packet, const RowSpan& span, size_t piece_bytes) {
  RowReader rows(packet);
  char* const data = packet.buffer.data();
  pugi::xml_document piece;
  std::string original;
  for (size_t at = span.begin; at < span.end;) {
    size_t end = span.end;
    if (span.end - at > piece_bytes) {
      const void* next = std::memchr(data + at + piece_bytes, '<', span.end - at - piece_bytes);
      if (next) end = static_cast<size_t>(static_cast<const char*>(next) - data);
    }
    original.assign(data + at, end - at);
    constexpr unsigned kPiece = kParseOptions | pugi::parse_fragment;
    pugi::xml_parse_result parsed = piece.load_buffer_inplace(data + at, end - at, kPiece, pugi::encoding_utf8);
    if (!parsed && end != span.end) {
      std::memcpy(data + at, original.data(), original.size());
      end = span.end;
      parsed = piece.load_buffer_inplace(data + at, end - at, kPiece, pugi::encoding_utf8);
    }
    if (!parsed) Malformed(parsed, at);
    const bool first = at == span.begin;
    rows.Read(piece.first_child());
    if (first && end != span.end) {
      // The first piece tells how long a row is.
      const double per_byte = static_cast<double>(rows.Rows()) / static_cast<double>(end - at);
      const auto estimate = static_cast<size_t>(per_byte * static_cast<double>(span.end - span.begin) * 1.05);
      rows.Reserve(estimate + 16);
    }
    at = end;
  }
}

// The fast way, when the packet has the usual shape; false when it has not
// and nothing was read.
bool LoadInPieces(Packet& packet, size_t piece_bytes) {
  const std::optional<RowSpan> span = FindRows(packet.buffer);
  if (!span) return false;
  std::string frame = packet.buffer.substr(0, span->begin);
  frame.append(packet.buffer, span->end);
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(frame.data(), frame.size(), kParseOptions, pugi::encoding_utf8)) return false;
  pugi::xml_node root;
  try {
    root = DocumentElement(doc);
  } catch (const Exception&) {
    return false;
  }
  const pugi::xml_node rowdata = root.child("ROWDATA");
  if (std::string_view(root.name()) != "DATAPACKET" || !rowdata || rowdata.first_child() ||
      rowdata.offset_debug() != static_cast<ptrdiff_t>(span->name))
    return false;
  packet.fields = ReadFields(FieldsOf(doc));
  ReadRowPieces(packet, *span, piece_bytes);
  return true;
}

}  // namespace

Packet LoadPacket(std::string bytes, bool utf8, size_t piece_bytes) {
  if (!utf8) {
    const std::string encoding = PacketEncoding(bytes);
    if (!IsUtf8Name(encoding)) ConvertToUtf8(bytes, encoding);
  }
  Packet packet;
  packet.buffer = std::move(bytes);
  if (!LoadInPieces(packet, piece_bytes)) LoadWhole(packet);
  return packet;
}

}  // namespace hr::packet
