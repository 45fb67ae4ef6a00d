/*
 * Works out which encoding a packet's bytes are in and rewrites them as UTF-8. PacketEncoding goes
 * by the first bytes, then by the XML declaration, and returns a name; ConvertToUtf8 takes such a
 * name and replaces the caller's buffer. Both rely on IsWide, one to discard a wide name declared
 * in 8-bit text, the other to keep wide text uncut.
 */
#include "platform/dataset/packet_encoding.h"

#include <stdexcept>

#include "platform/dataset/packet_values.h"
#include "platform/failure/failure.h"
#include "platform/text/text.h"

namespace hr::packet {
namespace {

bool IsWide(std::string_view encoding) {
  return encoding.find("16") != std::string_view::npos || encoding.find("32") != std::string_view::npos;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding attribute of a leading XML declaration, or empty text.
std::string_view DeclaredName(std::string_view bytes) {
  // The blank after "<?xml" is required so that an instruction such as "<?xml-stylesheet" is not
  // taken for the declaration.
  if (bytes.substr(0, 5) != "<?xml" || bytes.size() < 6 || !IsSpace(bytes[5])) return {};
  const std::string_view decl = bytes.substr(0, bytes.find("?>"));
  size_t pos = decl.find("encoding");
  if (pos == std::string_view::npos) return {};
  pos += 8;
  while (pos < decl.size() && IsSpace(decl[pos])) ++pos;
  if (pos >= decl.size() || decl[pos] != '=') return {};
  ++pos;
  while (pos < decl.size() && IsSpace(decl[pos])) ++pos;
  if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) return {};
  const size_t close = decl.find(decl[pos], pos + 1);
  if (close == std::string_view::npos) return {};
  return decl.substr(pos + 1, close - pos - 1);
}

bool IsAscii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool IsUtf8Name(std::string_view encoding) { return SameAscii(encoding, "UTF-8") || SameAscii(encoding, "UTF8"); }

std::string PacketEncoding(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return "UTF-8";
  // Without a mark, "<?" in 16-bit units tells the byte order: 3C 00 3F 00 is little-endian.
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 4) == std::string_view("<\0?\0", 4)) return "UTF-16LE";
  if (bytes.substr(0, 2) == "\xFE\xFF" || bytes.substr(0, 4) == std::string_view("\0<\0?", 4)) return "UTF-16BE";
  const std::string_view name = DeclaredName(bytes);
  if (name.empty() || IsWide(name)) return "UTF-8";
  if (SameAscii(name, "GB2312")) return "CP936";
  return std::string(name);
}

void ConvertToUtf8(std::string& bytes, const std::string& encoding) {
  // Probed before the loop because ASCII pieces skip Decode: an all-ASCII packet would otherwise
  // let an unknown name pass.
  try {
    Decode("\x80", encoding.c_str());  // a name the converter does not know fails here
  } catch (const std::runtime_error&) {
    throw Exception("Unsupported data packet encoding '" + encoding + "'");
  }
  // Pieces end after a ">", which no byte of a multi-byte character of the
  // ASCII-compatible code pages can be; UTF-16 text goes in one piece.
  constexpr size_t kPiece = size_t{1} << 20;
  const bool whole = IsWide(encoding);
  const std::string_view in(bytes);
  std::string out;
  out.reserve(in.size() + in.size() / 4);
  for (size_t pos = 0; pos < in.size();) {
    size_t end = in.size();
    if (!whole && end - pos > kPiece) {
      // A piece runs to the first ">" at or past 1 MiB, or to the end when none follows.
      end = in.find('>', pos + kPiece);
      end = end == std::string_view::npos ? in.size() : end + 1;
    }
    const std::string_view piece = in.substr(pos, end - pos);
    if (!whole && IsAscii(piece)) out += piece;
    else out += ToUtf8(Decode(piece, encoding.c_str()));
    pos = end;
  }
  // Replaced only now, since in views bytes throughout the loop; a conversion that throws leaves
  // the packet unchanged.
  bytes = std::move(out);
}

}  // namespace hr::packet
