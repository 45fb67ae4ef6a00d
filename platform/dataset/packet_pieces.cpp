// ROWDATA of the plain shape read where it lies, without the parser; a large
// one is cut into segments read on threads of their own, each straight into
// its own rows of the columns, which are made once at their size.
//
// Only plain rows are read so (plain_rows.cpp): whole ROW tags and white
// space, which the row reader takes as the parse of the whole document takes
// the same tags, so that both ways take and refuse the same packets. Rows of
// any other shape (text between rows, comments, CDATA, child elements, a NUL,
// a tag the reader does not know) are left to the parse of the whole
// document, with the bytes the reader changed put back.
#include <algorithm>
#include <vector>
#include <exception>

#include "platform/dataset/packet_reader.h"
#include "platform/dataset/row_segments.h"

namespace hr::packet {
namespace {

// The rows of the segments, each read on a thread of its own straight into
// its place in the columns; false, with the buffer as it came, when a segment
// is not of the plain shape on its own. Segments each of plain rows are plain
// rows together.
bool ReadSegments(Packet& packet, std::vector<RowSegment>& segments) {
  char* const data = packet.buffer.data();
  const auto threads = static_cast<unsigned>(segments.size());
  const size_t rows = CountRows(segments, 0, 0, data, threads);
  MakeColumns(packet.columns, packet.fields.size(), rows);
  RunOn(segments.size(), threads, [&](size_t i) {
    RowSegment& s = segments[i];
    ReadRows(s, packet.fields, data, packet.buffer.size(), packet.columns, s.first_row);
  });
  // In the packet's order: the first failure is the one to report, as all
  // rows before it are plain; rows that are not plain before it go to the
  // parse of the whole document.
  for (RowSegment& s : segments) {
    if (s.error) {
      packet.columns.clear();
      try {
        std::rethrow_exception(s.error);
      } catch (const RowError& e) {
        RaiseRowError(e, s.first_row);
      }
    }
    if (!s.plain) {
      for (const RowSegment& read : segments)
        if (read.reader) read.reader->Undo(data);
      packet.columns.clear();
      return false;
    }
  }
  if (std::any_of(segments.begin(), segments.end(), [](const RowSegment& s) { return s.reader->Unread(); }))
    RunOn(segments.size(), threads, [&](size_t i) { segments[i].reader->Finish(data); });
  packet.row_count = rows;
  return true;
}

}  // namespace

bool ReadPlainRows(Packet& packet, size_t begin, size_t end, const LoadOptions& options) {
  if (const auto cut = CutForThreads(packet.buffer.data(), begin, end, options); !cut.empty()) {
    std::vector<RowSegment> segments;
    segments.reserve(cut.size());
    for (const auto& [from, to] : cut) segments.emplace_back(from, to);
    if (ReadSegments(packet, segments)) return true;
  }
  std::vector<RowSegment> one{{begin, end}};
  return ReadSegments(packet, one);
}

}  // namespace hr::packet
