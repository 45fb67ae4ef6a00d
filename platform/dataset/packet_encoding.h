// The character encoding of a data packet. Packets are parsed as UTF-8; one in
// another encoding is converted to UTF-8 first.
#pragma once

#include <string>
#include <string_view>

namespace hr::packet {

// The encoding the packet is written in: its byte-order mark (which wins over
// the declaration), else the encoding of its XML declaration, else UTF-8.
// GB2312 is read as code page 936, as the system's own code page does. A
// declaration that names UTF-16 or UTF-32 in 8-bit text (a packet converted
// after it was written) counts as UTF-8.
std::string PacketEncoding(std::string_view bytes);

bool IsUtf8Name(std::string_view encoding);

// Replaces bytes, written in encoding, with their UTF-8 form. Raises
// hr::Exception for an encoding the system does not know. The conversion runs
// piece by piece so that a large packet is not held three times over.
void ConvertToUtf8(std::string& bytes, const std::string& encoding);

}  // namespace hr::packet
