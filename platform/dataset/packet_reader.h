// The two halves of reading a parsed packet, used by LoadPacket.
#pragma once

#include <pugixml.hpp>

#include <vector>

#include "platform/dataset/packet.h"

namespace hr::packet {

// The FIELD descriptions of METADATA/FIELDS.
std::vector<FieldDesc> ReadFields(pugi::xml_node fields);

// Fills packet.columns and packet.row_count from the ROW elements of rowdata
// (an empty node gives no rows). packet.fields is read already and the
// attribute values lie in packet.buffer.
void ReadRows(pugi::xml_node rowdata, Packet& packet);

}  // namespace hr::packet
