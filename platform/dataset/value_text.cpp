/*
 * Turns one cell into UTF-8 text by its field's kind. Text and decimal cells lead to bytes in the
 * packet, returned as a view where they already stand in the right form; numbers and dates are
 * held in the cell's own 64 bits and formatted into scratch.
 */
#include "platform/dataset/value_text.h"

#include <bit>
#include <charconv>

#include "platform/dataset/packet_values.h"
#include "platform/variant/variant.h"

namespace hr::packet {

// FloatToChars and the Format functions are given no buffer size, so this check is what keeps them
// within chars.
static_assert(sizeof(ValueScratch::chars) >= kFloatChars && sizeof(ValueScratch::chars) >= kDateTimeChars);

std::string_view ValueUtf8(const Packet& packet, size_t field, uint64_t cell, ValueScratch& scratch) {
  char* const begin = scratch.chars;
  auto formatted = [begin](const char* end) { return std::string_view(begin, static_cast<size_t>(end - begin)); };
  const auto ms = static_cast<int64_t>(cell);
  switch (packet.fields[field].kind) {
    case ValueKind::kText: {
      const std::string_view text = packet.TextAt(cell);
      if (IsUtf8(text)) return text;
      // What the field's UTF-16 text would give back: each bad byte a U+FFFD.
      scratch.text = ToUtf8(FromUtf8(text));
      return scratch.text;
    }
    case ValueKind::kInteger:
      return formatted(std::to_chars(begin, begin + sizeof scratch.chars, static_cast<int64_t>(cell)).ptr);
    case ValueKind::kBoolean: return cell ? "True" : "False";
    case ValueKind::kFloat: return formatted(FloatToChars(std::bit_cast<double>(cell), begin));
    case ValueKind::kDecimal: {
      const DecimalParts parts = CanonicalDecimalParts(packet.TextAt(cell));
      // The whole part is one run of the source: "+007.00" gives a view of "7", while "-007.50"
      // must be joined in scratch as "-7.5".
      if (parts.sign.empty() && parts.fraction.empty()) return parts.whole;
      scratch.text.assign(parts.sign).append(parts.whole);
      if (!parts.fraction.empty()) scratch.text.append(".").append(parts.fraction);
      return scratch.text;
    }
    case ValueKind::kDate: return formatted(FormatDate(ms, begin));
    case ValueKind::kTime: return formatted(FormatTime(ms, begin));
    case ValueKind::kDateTime: return formatted(FormatDateTime(ms, begin));
    case ValueKind::kBlob: break;
  }
  return {};
}

}  // namespace hr::packet
