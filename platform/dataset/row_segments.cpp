/*
 * Splits the bytes of a run of rows among threads and reads each piece into shared columns.
 * CutForThreads picks the cuts, CountOpenTags counts each segment's rows, MakeColumns sizes the
 * columns, and ReadRows then fills one segment's rows. Counting must come first: it tells each
 * segment the row it starts at, so threads write to separate rows.
 */
#include "platform/dataset/row_segments.h"

#include <cstring>
#include <string_view>

#include "platform/markup/plain_tags.h"

namespace hr::packet {
namespace {

// How many threads read bytes of rows: as many segments as options allow.
unsigned ThreadsFor(size_t bytes, const LoadOptions& options) {
  const unsigned threads = ThreadsToUse(options.threads);
  // Rounded down: 2500 bytes with segment_bytes 1000 allow 2 threads, and 900 bytes still 1.
  const size_t segments = bytes / std::max<size_t>(options.segment_bytes, 1);
  return static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(segments, 1)));
}

// [begin, end) cut into at most count segments of about equal size, each
// starting at a "<" (but the first) and ending where NextSegmentCut says.
std::vector<std::pair<size_t, size_t>> CutRows(const char* data, size_t begin, size_t end, unsigned count) {
  std::vector<std::pair<size_t, size_t>> segments;
  const size_t step = (end - begin) / count;
  size_t at = begin;
  for (unsigned i = 1; i < count; ++i) {
    // A long row can push a cut past later targets; at + 1 keeps each target beyond the last cut.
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

}  // namespace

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
    // Both characters of "/>" must lie at or after from. When from falls on the ">", that row end
    // is passed over and the next one taken.
    if (before >= from + 2 && data[before - 2] == '/' && data[before - 1] == '>') return lt;
    at = lt + 1;
  }
  return end;
}

std::vector<std::pair<size_t, size_t>> CutForThreads(const char* data, size_t begin, size_t end,
                                                     const LoadOptions& options) {
  const unsigned threads = ThreadsFor(end - begin, options);
  if (threads <= 1) return {};
  std::vector<std::pair<size_t, size_t>> segments = CutRows(data, begin, end, threads);
  if (segments.size() <= 1) return {};
  return segments;
}

void MakeColumns(std::vector<Column>& columns, size_t fields, size_t rows) {
  columns.resize(fields);
  for (Column& c : columns) {
    c.cells.resize(rows);
    c.present.resize(rows);
  }
}

void ReadRows(RowSegment& s, const std::vector<FieldDesc>& fields, char* data, size_t size,
              std::vector<Column>& columns, size_t at) noexcept {
  try {
    s.reader.emplace(fields, std::string_view(data, size), columns, at, s.rows);
    // ReadPlain fails on more rows than counted but not on fewer, which would leave uninitialised
    // cells in the columns.
    s.plain = s.reader->ReadPlain(data, s.begin, s.end) && s.reader->Rows() == s.rows;
  } catch (...) {
    // Nothing may leave a noexcept function, so the exception is kept for the caller and plain
    // stays false.
    s.error = std::current_exception();
  }
}

}  // namespace hr::packet
