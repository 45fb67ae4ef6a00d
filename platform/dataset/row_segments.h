// Plain rows read in segments, each on a thread of its own: where the rows
// are cut, how each segment's rows are counted before any is read, and how
// each is read straight into its own rows of the columns. The load of a
// whole packet (packet_pieces.cpp) and the packet read while it arrives
// (packet_stream.cpp) both read their rows so, which keeps the two alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dataset/packet.h"
#include "platform/dataset/packet_reader.h"
#include "platform/parallel/parallel.h"

namespace hr::packet {

// The open tags in data[begin, end): "<" not followed by "/". Rows of the
// plain shape have one each and no other, so when they are plain this counts
// them, and columns can be made at their size before any row is read.
// data[end] must be a "<".
size_t CountOpenTags(const char* data, size_t begin, size_t end);
// Where a run of rows that has reached from may end: before a "<" right
// after "/>" (only white space between), likely the end of a row; end when
// there is none. Bytes from end on are not looked at.
size_t NextSegmentCut(const char* data, size_t from, size_t end);
// [begin, end) cut for as many threads as options allow, when that makes
// more than one segment; else none, and the rows are read in one. A cut may
// fall inside a row's text, where the segments are not plain though the rows
// are: then they are read again in one.
std::vector<std::pair<size_t, size_t>> CutForThreads(const char* data, size_t begin, size_t end,
                                                     const LoadOptions& options);

// A run of rows, [begin, end) of the packet's bytes (a "<" at end).
struct RowSegment {
  RowSegment(size_t from, size_t to) : begin(from), end(to) {}
  size_t begin, end;
  size_t rows = 0;       // counted: the rows if they are plain
  size_t first_row = 0;  // rows of the segments before it
  std::optional<RowReader> reader;
  bool plain = false;        // read whole as plain rows
  std::exception_ptr error;  // or else what was raised, if anything: a RowError for a refused row
};

// Runs work(i) for every i in [0, count) on at most threads threads (on the
// caller alone for one). work must not throw.
template <class Work>
void RunOn(size_t count, unsigned threads, const Work& work) {
  const size_t parts = std::min<size_t>(count, threads);
  if (parts <= 1) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  RunOnThreads(parts, [&](size_t part) {
    for (size_t i = part; i < count; i += parts) work(i);
  });
}

// Columns for fields fields with room for rows rows, left uninitialised:
// each segment's reader fills its own rows.
void MakeColumns(std::vector<Column>& columns, size_t fields, size_t rows);

// Counts the rows of segments[first...] on at most threads threads and gives
// each its first row, the rows before them being rows: the rows after them.
template <class Segments>
size_t CountRows(Segments& segments, size_t first, size_t rows, const char* data, unsigned threads) {
  RunOn(segments.size() - first, threads, [&](size_t i) {
    RowSegment& s = segments[first + i];
    s.rows = CountOpenTags(data, s.begin, s.end);
  });
  for (size_t i = first; i < segments.size(); ++i) {
    segments[i].first_row = rows;
    rows += segments[i].rows;
  }
  return rows;
}

// Reads the rows of s, counted before, as plain rows into columns from row
// at on; data holds the packet's bytes, size of them the room they may fill,
// which the values' offsets count in. plain tells whether every row was
// plain, and error keeps what was raised.
void ReadRows(RowSegment& s, const std::vector<FieldDesc>& fields, char* data, size_t size,
              std::vector<Column>& columns, size_t at) noexcept;

}  // namespace hr::packet
