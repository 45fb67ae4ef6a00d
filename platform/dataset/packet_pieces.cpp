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

size_t CountOpenTags(const char* data, size_t begin, size_t end) {
  size_t tags = 0;
  const char* const stop = data + end;
  for (const char* p = data + begin; (p = static_cast<const char*>(std::memchr(p, '<', stop - p))); ++p)
    tags += p[1] != '/';  // data[end] is a "<" too
  return tags;
}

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

std::vector<std::pair<size_t, size_t>> CutRows(const char* data, size_t begin, size_t end, unsigned count) {
  std::vector<std::pair<size_t, size_t>> segments;
  const size_t step = (end - begin) / count;
  size_t at = begin;
  for (unsigned i = 1; i < count; ++i) {
    const size_t target = std::max(begin + i * step, at + 1);
    if (target >= end) break;
    const size_t cut = NextSegmentCut(data, target, end);
    if (cut == end) break;
    segments.emplace_back(at, cut);
    at = cut;
  }
  segments.emplace_back(at, end);
  return segments;
}

unsigned ThreadsFor(size_t bytes, const LoadOptions& options) {
  const unsigned threads = ThreadsToUse(options.threads);
  const size_t segments = bytes / std::max<size_t>(options.segment_bytes, 1);
  return static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(segments, 1)));
}

namespace {

struct Segment {
  Segment(size_t from, size_t to) : begin(from), end(to) {}
  size_t begin, end;
  size_t rows = 0;       // counted: the rows if they are plain
  size_t first_row = 0;  // rows of the segments before it
  std::optional<RowReader> reader;
  bool plain = false;
  std::exception_ptr error;
};

// Runs work on every segment, each on a thread of its own. work must not throw.
template <class Work>
void ForEachSegment(std::vector<Segment>& segments, const Work& work) {
  if (segments.size() == 1) work(segments[0]);
  else RunOnThreads(segments.size(), [&](size_t i) { work(segments[i]); });
}

// The rows of the segments, each read on a thread of its own straight into
// its place in the columns; false, with the buffer as it came, when a segment
// is not of the plain shape on its own. Segments each of plain rows are plain
// rows together.
bool ReadSegments(Packet& packet, std::vector<Segment>& segments) {
  char* const data = packet.buffer.data();
  ForEachSegment(segments, [&](Segment& s) { s.rows = CountOpenTags(data, s.begin, s.end); });
  size_t rows = 0;
  for (Segment& s : segments) {
    s.first_row = rows;
    rows += s.rows;
  }
  packet.columns.resize(packet.fields.size());
  for (Column& c : packet.columns) {
    c.cells.resize(rows);  // uninitialised: each segment fills its own rows
    c.present.resize(rows);
  }
  ForEachSegment(segments, [&](Segment& s) {
    try {
      s.reader.emplace(packet, packet.columns, s.first_row, s.rows);
      s.plain = s.reader->ReadPlain(data, s.begin, s.end) && s.reader->Rows() == s.rows;
    } catch (...) {
      s.error = std::current_exception();
    }
  });
  // In the packet's order: the first failure is the one to report, as all
  // rows before it are plain; rows that are not plain before it go to the
  // parse of the whole document.
  for (Segment& s : segments) {
    if (s.error) {
      packet.columns.clear();
      try {
        std::rethrow_exception(s.error);
      } catch (const RowError& e) {
        RaiseRowError(e, s.first_row);
      }
    }
    if (!s.plain) {
      for (const Segment& read : segments)
        if (read.reader) read.reader->Undo(data);
      packet.columns.clear();
      return false;
    }
  }
  if (std::any_of(segments.begin(), segments.end(), [](const Segment& s) { return s.reader->Unread(); }))
    ForEachSegment(segments, [&](Segment& s) { s.reader->Finish(data); });
  packet.row_count = rows;
  return true;
}

}  // namespace

bool ReadPlainRows(Packet& packet, size_t begin, size_t end, const LoadOptions& options) {
  const unsigned threads = ThreadsFor(end - begin, options);
  if (threads > 1) {
    // A cut may fall inside a row's text, where the segments are not plain
    // though the rows are: then they are read again in one.
    std::vector<Segment> segments;
    for (const auto& [from, to] : CutRows(packet.buffer.data(), begin, end, threads)) segments.emplace_back(from, to);
    if (segments.size() > 1 && ReadSegments(packet, segments)) return true;
  }
  std::vector<Segment> one{{begin, end}};
  return ReadSegments(packet, one);
}

}  // namespace hr::packet
