// The text of a packet's values as the fields give it, in UTF-8, for readers
// that go through many values: no value is widened or allocated for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dataset/packet.h"

namespace hr::packet {

// Where a value's text is formatted when the packet does not hold it as such.
struct ValueScratch {
  char chars[48];
  std::string text;  // decimals and mended text, reused from value to value
};

// The text TField::AsString gives for the present value cell of field, as
// well-formed UTF-8, for every kind but kBlob: text and canonical decimals
// where the packet holds them, numbers, Booleans and dates formatted into
// scratch. Valid until scratch is used again or the packet goes.
std::string_view ValueUtf8(const Packet& packet, size_t field, uint64_t cell, ValueScratch& scratch);

}  // namespace hr::packet
