// ROWDATA read in pieces of a few kilobytes, each parsed into the same small
// document, which stays in the cache; a large one is cut into segments read on
// threads of their own, each segment's rows in a run of its own, copied into
// the columns at the end.
//
// Pieces are read only from rows of the plain shape (see ScanRows and
// platform/markup), checked over the whole of ROWDATA (or of each segment)
// before any piece is parsed, and every cut falls between two rows that the
// scan found. A piece then
// holds whole tags and white space only, which its parse reads as the parse of
// the whole document reads the same tags: both ways take and refuse the same
// packets, by construction rather than by cases at a piece's edge. Rows of any
// other shape (text between rows, comments, CDATA, child elements, a NUL, a
// tag the scan does not know) are left to the parse of the whole document.
#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataset/packet_reader.h"
#include "platform/failure/failure.h"
#include "platform/markup/plain_tags.h"
#include "platform/parallel/parallel.h"

namespace hr::packet {
namespace {

constexpr unsigned kPieceOptions = kParseOptions | pugi::parse_fragment;

// Where the pieces of [begin, end) end: each offset one past a piece, the
// last one end.
using Cuts = std::vector<size_t>;

// What the scan of plain rows found: where the pieces end, and how many rows
// there are, so that the columns are made once at their size.
struct Scan {
  Cuts cuts;
  size_t rows = 0;
};

// The cuts of [begin, end) when it holds nothing but white space and plain
// ROW elements (an empty tag, or text up to its close tag); nothing when the
// rows have another shape.
std::optional<Scan> ScanRows(const char* data, size_t begin, size_t end, size_t piece_bytes) {
  Scan scan;
  const auto cut = [&scan](size_t at) {
    scan.cuts.push_back(at);
    return true;
  };
  if (!markup::ScanPlainEntries(data, begin, end, piece_bytes, cut, "ROW", &scan.rows)) return std::nullopt;
  scan.cuts.push_back(end);
  return scan;
}

// Reads the rows from begin, one piece after another, each ending at a cut
// that ScanRows found.
void ReadPieces(Packet& packet, size_t begin, const Cuts& cuts, RowReader& rows) {
  char* const data = packet.buffer.data();
  pugi::xml_document piece;
  size_t at = begin;
  for (const size_t stop : cuts) {
    const pugi::xml_parse_result parsed =
        piece.load_buffer_inplace(data + at, stop - at, kPieceOptions, pugi::encoding_utf8);
    if (!parsed) RaiseMalformed(parsed, at);
    rows.Read(piece.first_child());
    at = stop;
  }
}

// Where a segment that has reached from may end: before a "<" right after
// "/>" (only white space between), likely the end of a row. Whether it is
// one is for the scan of the segments to find. end when there is none.
size_t NextSegmentCut(const char* data, size_t from, size_t end) {
  for (size_t at = from; at < end;) {
    const void* next = std::memchr(data + at, '<', end - at);
    if (!next) break;
    const size_t lt = static_cast<size_t>(static_cast<const char*>(next) - data);
    size_t before = lt;
    while (before > from && IsXmlSpace(data[before - 1])) --before;
    if (before >= from + 2 && data[before - 2] == '/' && data[before - 1] == '>') return lt;
    at = lt + 1;
  }
  return end;
}

struct Segment {
  size_t begin, end;
  std::optional<Scan> scan;  // none when it is not of the plain shape
  size_t first_row = 0;      // rows of the segments before it
  std::exception_ptr error;
};

// Runs work on every segment, each on a thread of its own. work must not throw.
template <class Work>
void ForEachSegment(std::vector<Segment>& segments, const Work& work) {
  if (segments.size() == 1) work(segments[0]);
  else RunOnThreads(segments.size(), [&](size_t i) { work(segments[i]); });
}

// Segments of about equal size, each starting at a "<".
std::vector<Segment> Cut(const Packet& packet, size_t begin, size_t end, unsigned count) {
  std::vector<Segment> segments;
  const char* data = packet.buffer.data();
  const size_t step = (end - begin) / count;
  size_t at = begin;
  for (unsigned i = 1; i < count; ++i) {
    const size_t target = std::max(begin + i * step, at + 1);
    if (target >= end) break;
    const size_t cut = NextSegmentCut(data, target, end);
    if (cut == end) break;
    segments.push_back({at, cut, std::nullopt, 0, nullptr});
    at = cut;
  }
  segments.push_back({at, end, std::nullopt, 0, nullptr});
  return segments;
}

unsigned ThreadsFor(size_t bytes, const LoadOptions& options) {
  const unsigned threads = ThreadsToUse(options.threads);
  const size_t segments = bytes / std::max<size_t>(options.segment_bytes, 1);
  return static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(segments, 1)));
}

// The rows of the segments, each read on a thread of its own straight into
// its place in the columns; false, with nothing read or changed, when a
// segment is not of the plain shape on its own. As the scan goes the same way
// from any place between two tags, segments that each scan as plain rows
// scan so together, with the same cuts.
bool ReadSegments(Packet& packet, std::vector<Segment> segments, const LoadOptions& options) {
  const char* const data = packet.buffer.data();
  const size_t piece_bytes = std::max<size_t>(options.piece_bytes, 1);
  ForEachSegment(segments, [&](Segment& s) { s.scan = ScanRows(data, s.begin, s.end, piece_bytes); });
  if (!std::all_of(segments.begin(), segments.end(), [](const Segment& s) { return s.scan.has_value(); }))
    return false;

  size_t rows = 0;
  for (Segment& s : segments) {
    s.first_row = rows;
    rows += s.scan->rows;
  }
  packet.columns.resize(packet.fields.size());
  for (Column& c : packet.columns) {
    c.cells.resize(rows);  // uninitialised: each segment fills its own rows
    c.present.resize(rows);
  }
  ForEachSegment(segments, [&](Segment& s) {
    try {
      RowReader reader(packet, packet.columns, s.first_row, s.scan->rows);
      ReadPieces(packet, s.begin, s.scan->cuts, reader);
    } catch (...) {
      s.error = std::current_exception();
    }
  });
  // The first failure in the packet's order is the one to report.
  for (Segment& s : segments) {
    if (!s.error) continue;
    packet.columns.clear();
    try {
      std::rethrow_exception(s.error);
    } catch (const RowError& e) {
      RaiseRowError(e, s.first_row);
    }
  }
  packet.row_count = rows;
  return true;
}

}  // namespace

bool ReadRowPieces(Packet& packet, size_t begin, size_t end, const LoadOptions& options) {
  const unsigned threads = ThreadsFor(end - begin, options);
  if (threads > 1) {
    std::vector<Segment> segments = Cut(packet, begin, end, threads);
    if (segments.size() > 1 && ReadSegments(packet, std::move(segments), options)) return true;
  }
  return ReadSegments(packet, {Segment{begin, end, std::nullopt, 0, nullptr}}, options);
}

}  // namespace hr::packet
