// The answers the end-to-end measurements fetch: data packets of a chosen
// size, wrapped in each answer mode and put in the service's SOAP response.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hr::bench {

enum class Mode { kPlain, kBase64, kCipher, kZip };
inline constexpr Mode kModes[] = {Mode::kPlain, Mode::kBase64, Mode::kCipher, Mode::kZip};
const char* ModeName(Mode mode);

struct Packet {
  std::string text;
  int rows = 0;
};

// A packet of five fields, rows enough to reach about bytes. The values vary
// like a real table's, so the packet compresses as real ones do.
Packet MakeRowsPacket(size_t bytes);

// One row of RPT_MANAGER holding a template document of about bytes: a sheet
// of text and number cells, a header field list and notes.
Packet MakeReportPacket(int32_t report_id, size_t template_bytes);

// The packet wrapped as mode asks (the cipher keys come from HR_CIPHER_KEYS).
std::string Wrap(const std::string& packet, Mode mode);

// The service's answer to D_ExecuteQueryWithNoFielInfo carrying text.
std::string QueryAnswer(const std::string& text);

// The packet size whose answer in mode is about wire_bytes long.
size_t PacketBytesFor(size_t wire_bytes, Mode mode);

}  // namespace hr::bench
