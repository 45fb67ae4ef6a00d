// ROWDATA read in pieces of a few kilobytes, each parsed into the same small
// document, which stays in the cache; a large one is cut into segments read on
// threads of their own, each segment's rows in a run of its own, copied into
// the columns at the end.
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/dataset/packet_reader.h"
#include "platform/failure/failure.h"
#include "platform/parallel/parallel.h"

namespace hr::packet {
namespace {

constexpr unsigned kPieceOptions = kParseOptions | pugi::parse_fragment;


// Where a piece or segment that starts at start and has reached from may end:
// before a "<" that follows a whole tag (only white space between). The parser
// reads the last byte of a piece apart, which holds for the end of a tag but
// not inside one: a piece ending in "x</" would pass. end when there is no
// such place.
size_t NextCut(const char* data, size_t start, size_t from, size_t end) {
  for (size_t at = from; at < end;) {
    const void* next = std::memchr(data + at, '<', end - at);
    if (!next) break;
    const size_t lt = static_cast<size_t>(static_cast<const char*>(next) - data);
    size_t before = lt;
    while (before > start && IsXmlSpace(data[before - 1])) --before;
    if (before > start && data[before - 1] == '>') return lt;
    at = lt + 1;
  }
  return end;
}

// Where a segment may end: before a "<" right after "/>" (only white space
// between), the end of a whole empty tag, which the parser reads correctly as
// the last bytes it is given. end when there is no such place.
size_t NextSegmentCut(const char* data, size_t start, size_t from, size_t end) {
  for (size_t at = from; at < end;) {
    const size_t lt = NextCut(data, start, at, end);
    if (lt == end) break;
    size_t before = lt;
    while (before > start && IsXmlSpace(data[before - 1])) --before;
    if (before >= start + 2 && data[before - 2] == '/') return lt;
    at = lt + 1;
  }
  return end;
}

// The parser takes a NUL for the end of its text: a piece would end there
// quietly and lose the rows after it.
void RefuseNul(const char* data, size_t from, size_t to) {
  if (const void* nul = std::memchr(data + from, '\0', to - from))
    throw Exception("Malformed data packet: a NUL character at offset " +
                    std::to_string(static_cast<const char*>(nul) - data));
}

// Reads the rows of [begin, end) into run. Pieces end before a "<" that
// follows a whole tag; one that does not parse on its own (it may end inside a
// comment or a CDATA section) is put back as it was and parsed with the rest
// in one.
//
// The parser reads the last byte of what it is given apart from the rest (it
// writes its terminator there), and does not refuse every broken tag that ends
// there ("x</", "<>"). So each piece is given one byte more, the "<" after it
// turned into a blank for the parse. Only the piece that ends where another
// thread's segment begins cannot borrow that byte: it ends right after "/>",
// which the parser reads apart correctly (see Cut).
void ReadPieces(Packet& packet, size_t begin, size_t end, bool end_is_free, size_t piece_bytes, RowRun& run) {
  RowReader rows(packet, run);
  char* const data = packet.buffer.data();
  pugi::xml_document piece;
  std::string original;
  piece_bytes = std::max<size_t>(piece_bytes, 1);
  const auto parse = [&](size_t at, size_t stop) {
    if (stop == end && !end_is_free) return piece.load_buffer_inplace(data + at, stop - at, kPieceOptions, pugi::encoding_utf8);
    const char after = data[stop];
    data[stop] = ' ';
    pugi::xml_parse_result parsed = piece.load_buffer_inplace(data + at, stop - at + 1, kPieceOptions, pugi::encoding_utf8);
    data[stop] = after;
    return parsed;
  };
  for (size_t at = begin; at < end;) {
    size_t stop = end - at > piece_bytes ? NextCut(data, at, at + piece_bytes, end) : end;
    RefuseNul(data, at, stop);
    original.assign(data + at, stop - at);
    pugi::xml_parse_result parsed = parse(at, stop);
    if (!parsed && stop != end) {
      std::memcpy(data + at, original.data(), original.size());
      RefuseNul(data, stop, end);
      stop = end;
      parsed = parse(at, stop);
    }
    if (!parsed) RaiseMalformed(parsed, at);
    const bool first = at == begin;
    rows.Read(piece.first_child());
    if (first && stop != end) {
      // The first piece tells how long a row is.
      const double per_byte = static_cast<double>(rows.Rows()) / static_cast<double>(stop - at);
      rows.Reserve(static_cast<size_t>(per_byte * static_cast<double>(end - begin) * 1.05) + 16);
    }
    at = stop;
  }
}

// Whether text holds nothing but start tags (and what lies between them): no
// comment, CDATA section, processing instruction, DOCTYPE or end tag. Then
// every "<" in it starts a ROW, or lies in a value that is not well-formed
// XML and fails the parse of the segment it ends, and a segment may start at
// any "<".
bool HoldsOnlyStartTags(std::string_view text) {
  for (size_t at = text.find('<'); at != text.npos && at + 1 < text.size(); at = text.find('<', at + 1)) {
    const char next = text[at + 1];
    if (next == '!' || next == '?' || next == '/') return false;
  }
  return true;
}

struct Segment {
  size_t begin, end;
  RowRun run;
  size_t first_row = 0;  // rows of the segments before it
  bool plain = false;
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
    const size_t cut = NextSegmentCut(data, at, target, end);
    if (cut == end) break;
    segments.push_back({at, cut, {}, 0, false, nullptr});
    at = cut;
  }
  segments.push_back({at, end, {}, 0, false, nullptr});
  return segments;
}

unsigned ThreadsFor(size_t bytes, const LoadOptions& options) {
  const unsigned threads = ThreadsToUse(options.threads);
  const size_t segments = bytes / std::max<size_t>(options.segment_bytes, 1);
  return static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(segments, 1)));
}

// The rows on several threads; false, with nothing read or changed, when a
// segment holds markup that a cut could fall into.
bool ReadSegments(Packet& packet, size_t begin, size_t end, const LoadOptions& options, unsigned threads) {
  std::vector<Segment> segments = Cut(packet, begin, end, threads);
  if (segments.size() < 2) return false;
  const std::string_view text = packet.buffer;
  ForEachSegment(segments, [&](Segment& s) { s.plain = HoldsOnlyStartTags(text.substr(s.begin, s.end - s.begin)); });
  if (!std::all_of(segments.begin(), segments.end(), [](const Segment& s) { return s.plain; })) return false;

  ForEachSegment(segments, [&](Segment& s) {
    try {
      ReadPieces(packet, s.begin, s.end, s.end == end, options.piece_bytes, s.run);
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

void ReadRowPieces(Packet& packet, size_t begin, size_t end, const LoadOptions& options) {
  const unsigned threads = ThreadsFor(end - begin, options);
  if (threads > 1 && ReadSegments(packet, begin, end, options, threads)) return;
  RowRun run;
  try {
    ReadPieces(packet, begin, end, true, options.piece_bytes, run);
  } catch (const RowError& e) {
    RaiseRowError(e, 0);
  }
  packet.columns = std::move(run.columns);
  packet.row_count = run.count;
}

}  // namespace hr::packet
