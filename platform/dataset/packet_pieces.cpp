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

// The cuts of [begin, end) when it holds nothing but white space and plain
// ROW elements (an empty tag, or text up to its close tag); nothing when the
// rows have another shape.
std::optional<Cuts> ScanRows(const char* data, size_t begin, size_t end, size_t piece_bytes) {
  Cuts cuts;
  const auto cut = [&cuts](size_t at) {
    cuts.push_back(at);
    return true;
  };
  if (!markup::ScanPlainEntries(data, begin, end, piece_bytes, cut, "ROW")) return std::nullopt;
  cuts.push_back(end);
  return cuts;
}

// Reads the rows from begin into run, one piece after another, each ending at
// a cut that ScanRows found.
void ReadPieces(Packet& packet, size_t begin, const Cuts& cuts, RowRun& run) {
  RowReader rows(packet, run);
  char* const data = packet.buffer.data();
  const size_t end = cuts.back();
  pugi::xml_document piece;
  size_t at = begin;
  for (const size_t stop : cuts) {
    const pugi::xml_parse_result parsed =
        piece.load_buffer_inplace(data + at, stop - at, kPieceOptions, pugi::encoding_utf8);
    if (!parsed) RaiseMalformed(parsed, at);
    rows.Read(piece.first_child());
    if (at == begin && stop != end) {
      // The first piece tells how long a row is.
      const double per_byte = static_cast<double>(rows.Rows()) / static_cast<double>(stop - at);
      rows.Reserve(static_cast<size_t>(per_byte * static_cast<double>(end - begin) * 1.05) + 16);
    }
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
  std::optional<Cuts> cuts;  // none when it is not of the plain shape
  RowRun run;
  size_t first_row = 0;  // rows of the segments before it
  std::exception_ptr error;
};

// Runs work on every segment, each on a thread of its own. work must not throw.
template <class Work>
void ForEachSegment(std::vector<Segment>& segments, const Work& work) {
  RunOnThreads(segments.size(), [&](size_t i) { work(segments[i]); });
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
    segments.push_back({at, cut, std::nullopt, {}, 0, nullptr});
    at = cut;
  }
  segments.push_back({at, end, std::nullopt, {}, 0, nullptr});
  return segments;
}

unsigned ThreadsFor(size_t bytes, const LoadOptions& options) {
  const unsigned threads = ThreadsToUse(options.threads);
  const size_t segments = bytes / std::max<size_t>(options.segment_bytes, 1);
  return static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(segments, 1)));
}

// The rows on several threads; false, with nothing read or changed, when a
// segment is not of the plain shape on its own. As the scan goes the same way
// from any place between two tags, segments that each scan as plain rows
// scan so together, with the same cuts.
bool ReadSegments(Packet& packet, size_t begin, size_t end, const LoadOptions& options, unsigned threads) {
  std::vector<Segment> segments = Cut(packet, begin, end, threads);
  if (segments.size() < 2) return false;
  const char* const data = packet.buffer.data();
  const size_t piece_bytes = std::max<size_t>(options.piece_bytes, 1);
  ForEachSegment(segments, [&](Segment& s) { s.cuts = ScanRows(data, s.begin, s.end, piece_bytes); });
  if (!std::all_of(segments.begin(), segments.end(), [](const Segment& s) { return s.cuts.has_value(); }))
    return false;

  ForEachSegment(segments, [&](Segment& s) {
    try {
      ReadPieces(packet, s.begin, *s.cuts, s.run);
    } catch (...) {
      s.error = std::current_exception();
    }
  });
  // The first failure in the packet's order is the one to report.
  size_t rows = 0;
  for (Segment& s : segments) {
    s.first_row = rows;
    if (s.error) {
      try {
        std::rethrow_exception(s.error);
      } catch (const RowError& e) {
        RaiseRowError(e, rows);
      }
    }
    rows += s.run.count;
  }

  packet.columns.resize(packet.fields.size());
  for (Column& c : packet.columns) {
    c.cells.resize(rows);  // uninitialised: every cell is copied in below
    c.present.resize(rows);
  }
  ForEachSegment(segments, [&](Segment& s) {
    for (size_t f = 0; f < packet.columns.size(); ++f) {
      Column& from = s.run.columns[f];
      Column& to = packet.columns[f];
      std::copy(from.cells.begin(), from.cells.begin() + static_cast<ptrdiff_t>(s.run.count), to.cells.begin() + static_cast<ptrdiff_t>(s.first_row));
      std::copy(from.present.begin(), from.present.begin() + static_cast<ptrdiff_t>(s.run.count), to.present.begin() + static_cast<ptrdiff_t>(s.first_row));
      from = Column();
    }
  });
  packet.row_count = rows;
  return true;
}

}  // namespace

bool ReadRowPieces(Packet& packet, size_t begin, size_t end, const LoadOptions& options) {
  const unsigned threads = ThreadsFor(end - begin, options);
  if (threads > 1 && ReadSegments(packet, begin, end, options, threads)) return true;
  const std::optional<Cuts> cuts =
      ScanRows(packet.buffer.data(), begin, end, std::max<size_t>(options.piece_bytes, 1));
  if (!cuts) return false;
  RowRun run;
  try {
    ReadPieces(packet, begin, *cuts, run);
  } catch (const RowError& e) {
    RaiseRowError(e, 0);
  }
  packet.columns = std::move(run.columns);
  packet.row_count = run.count;
  return true;
}

}  // namespace hr::packet
