// The packet document: encoding, parse, and the DATAPACKET frame around the
// field descriptions and the rows.
//
// A large packet is nearly all ROWDATA. Parsed as one document, its rows
// become a node tree about twice the packet's size that is written once, read
// once and thrown away, and the fresh memory under it costs more than the
// parse. So the frame (everything but the rows) is parsed on its own and the
// rows, when they have the plain shape, are read where they lie without the
// parser (packet_pieces.cpp). A packet that does not have the usual shape
// goes through the parse of the whole document.
#include <optional>
#include <string>

#include "platform/dataset/packet_encoding.h"
#include "platform/dataset/packet_reader.h"
#include "platform/dataset/packet_values.h"
#include "platform/failure/failure.h"

namespace hr::packet {
namespace {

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
  if (!parsed) RaiseMalformed(parsed, 0);
  packet.fields = ReadFields(FieldsOf(doc));
  RowRun run;
  try {
    RowReader(packet, run).Read(DocumentElement(doc).child("ROWDATA").first_child());
  } catch (const RowError& e) {
    RaiseRowError(e, 0);
  }
  packet.columns = std::move(run.columns);
  packet.row_count = run.count;
}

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

// Where the rows lie, found by searching the text: trusted only once the
// frame around them has parsed as ROWDATA with nothing in it.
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

// The fast way, when the packet has the usual shape; false when it has not
// and nothing was read.
bool LoadInPieces(Packet& packet, const LoadOptions& options) {
  const std::optional<RowSpan> span = ReadFrame(packet.buffer, packet.fields);
  return span && ReadPlainRows(packet, span->begin, span->end, options);
}

}  // namespace

std::optional<RowSpan> ReadFrame(std::string_view bytes, std::vector<FieldDesc>& fields) {
  const std::optional<RowSpan> span = FindRows(bytes);
  if (!span) return std::nullopt;
  std::string frame(bytes.substr(0, span->begin));
  frame.append(bytes.substr(span->end));
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(frame.data(), frame.size(), kParseOptions, pugi::encoding_utf8)) return std::nullopt;
  pugi::xml_node root;
  try {
    root = DocumentElement(doc);
  } catch (const Exception&) {
    return std::nullopt;
  }
  const pugi::xml_node rowdata = root.child("ROWDATA");
  if (std::string_view(root.name()) != "DATAPACKET" || !rowdata || rowdata.first_child() ||
      rowdata.offset_debug() != static_cast<ptrdiff_t>(span->name))
    return std::nullopt;
  fields = ReadFields(FieldsOf(doc));
  return span;
}

void RaiseMalformed(const pugi::xml_parse_result& parsed, size_t base) {
  RaiseMalformed(parsed.description(), base + static_cast<size_t>(parsed.offset));
}

void RaiseMalformed(std::string_view what, size_t offset) {
  throw Exception("Malformed data packet: " + std::string(what) + " at offset " + std::to_string(offset));
}

Packet LoadPacket(std::string bytes, bool utf8, const LoadOptions& options) {
  if (!utf8) {
    const std::string encoding = PacketEncoding(bytes);
    if (!IsUtf8Name(encoding)) ConvertToUtf8(bytes, encoding);
  }
  Packet packet;
  packet.buffer = std::move(bytes);
  if (options.whole_document || !LoadInPieces(packet, options)) LoadWhole(packet);
  return packet;
}

}  // namespace hr::packet
