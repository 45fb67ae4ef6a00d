// The packet document: encoding, parse, and the DATAPACKET frame around the
// field descriptions and the rows.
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

}  // namespace

Packet LoadPacket(std::string bytes, bool utf8) {
  if (!utf8) {
    const std::string encoding = PacketEncoding(bytes);
    if (!IsUtf8Name(encoding)) ConvertToUtf8(bytes, encoding);
  }
  Packet packet;
  packet.buffer = std::move(bytes);

  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer_inplace(packet.buffer.data(), packet.buffer.size(), kParseOptions, pugi::encoding_utf8);
  if (!parsed)
    throw Exception(std::string("Malformed data packet: ") + parsed.description() + " at offset " +
                    std::to_string(parsed.offset));
  const pugi::xml_node root = DocumentElement(doc);
  if (std::string_view(root.name()) != "DATAPACKET")
    throw Exception("Not a data packet: the root element is '" + Excerpt(root.name()) + "'");
  const pugi::xml_node metadata = root.child("METADATA");
  if (!metadata) throw Exception(std::string_view("Data packet has no METADATA"));
  const pugi::xml_node fields = metadata.child("FIELDS");
  if (!fields) throw Exception(std::string_view("Data packet has no METADATA/FIELDS"));

  packet.fields = ReadFields(fields);
  ReadRows(root.child("ROWDATA"), packet);
  return packet;
}

}  // namespace hr::packet
