// The packet read while it arrives: one thread waits for the bytes to grow,
// reads the head once ROWDATA's start tag has come, then cuts the rows that
// have come into segments (as LoadPacket cuts them, row_segments.h) and reads
// each whole segment on the worker pool. Once the first segments are
// counted, the packet's columns are made at the rows its size likely holds,
// and each segment that fits reads its rows straight into its place there
// (the rows before it are counted by then); a segment that does not fit
// reads into columns of its own. Finish checks the frame as LoadPacket does
// (packet_loader.cpp), reads the rows after the last segment, cuts the
// columns to the rows read and copies in those that are apart.
#include "platform/dataset/packet_stream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dataset/packet_encoding.h"
#include "platform/dataset/packet_reader.h"
#include "platform/dataset/row_segments.h"
#include "platform/failure/failure.h"
#include "platform/memory/memory.h"
#include "platform/parallel/parallel.h"

namespace hr::packet {
namespace {

// A run of rows, read into the packet's columns or into columns of its own.
struct Segment : RowSegment {
  using RowSegment::RowSegment;
  bool placed = false;          // read into the packet's columns, from first_row on
  std::vector<Column> columns;  // or else here
};

}  // namespace

struct PacketStream::Reading {
  enum class State { kHead, kRows, kOff };

  Reading(bool u, const LoadOptions& o, bool g) : utf8(u), options(o), in_grew(g), threads(ThreadsToUse(o.threads)) {}

  const bool utf8;
  const LoadOptions options;
  const bool in_grew;
  const unsigned threads;
  std::string buffer;    // appended to by the producer alone
  char* data = nullptr;  // its room, once reserved, or the bytes handed to Begin
  size_t room = 0;
  bool handed = false;   // data is the producer's, not buffer's, until Finish
  std::atomic<bool> moved{false};  // the producer outgrew the room

  std::mutex mutex;  // guards what follows up to the thread
  std::condition_variable grown, settled;
  size_t arrived = 0;  // bytes the producer has shown
  size_t taken = 0;    // of them, those the thread has looked at
  bool ending = false;
  bool done = true;  // the thread has ended, or never started
  std::thread thread;

  // The thread's own while it runs, then the consumer's.
  State state = State::kHead;
  size_t head_scan = 0;   // where the search for ROWDATA goes on
  size_t rows_begin = 0;  // after ROWDATA's start tag
  size_t cut = 0;         // where the rows not yet in a segment start
  std::vector<FieldDesc> fields;
  std::deque<Segment> segments;  // in the packet's order, each where it was made
  size_t counted = 0;            // rows of the segments
  // The packet's columns, made once at an estimate of its rows, never moved
  // afterwards: the segments that fit are read into them at once.
  std::vector<Column> whole;
  size_t whole_rows = 0;  // rows they have room for; 0 until they are made
  bool made = false;      // tried, once

  void Run() {
    size_t seen = 0;
    for (;;) {
      size_t size;
      {
        std::unique_lock lock(mutex);
        taken = seen;
        settled.notify_all();
        grown.wait(lock, [&] { return arrived > seen || ending; });
        if (ending) break;
        size = arrived;
      }
      Take(size);
      seen = size;
      if (state == State::kOff) break;
    }
    std::lock_guard lock(mutex);
    done = true;
    settled.notify_all();
  }

  // Reads what has arrived up to size.
  void Take(size_t size) noexcept {
    if (state == State::kHead) ReadHead(size);
    try {
      if (state == State::kRows) ReadArrived(size);
    } catch (...) {
      state = State::kOff;  // no room for a segment: LoadPacket reads the rows
    }
  }

  // Reads the fields once the head, up to ROWDATA's start tag, has arrived:
  // as LoadPacket reads them from the frame, here from the head closed as a
  // frame with no rows. kOff for a packet that is not read while it arrives.
  void ReadHead(size_t size) noexcept {
    constexpr std::string_view kRowData = "<ROWDATA";
    const std::string_view text(data, size);
    const size_t open = text.find(kRowData, head_scan);
    if (open == text.npos) {
      head_scan = size < kRowData.size() ? 0 : size - kRowData.size() + 1;
      return;
    }
    head_scan = open;
    const size_t gt = text.find('>', open);
    if (gt == text.npos) return;
    const std::string_view head = text.substr(0, gt + 1);
    state = State::kOff;
    try {
      if (!utf8 && !IsUtf8Name(PacketEncoding(head))) return;
      std::string frame(head);
      frame += "</ROWDATA></DATAPACKET>";
      const std::optional<RowSpan> span = ReadFrame(frame, fields);
      if (!span || span->begin != head.size()) return;
    } catch (...) {
      return;  // LoadPacket meets it in Finish and raises it
    }
    rows_begin = cut = head.size();
    state = State::kRows;
  }

  // Reads the whole segments of what has arrived, each ending before a "<"
  // that has arrived.
  void ReadArrived(size_t size) {
    const size_t step = std::max<size_t>(options.segment_bytes, 1);
    const size_t first = segments.size();
    while (size - cut > step) {
      const size_t end = NextSegmentCut(data, cut + step, size);
      if (end == size) break;
      segments.emplace_back(cut, end);
      cut = end;
    }
    if (!Read(first, false)) state = State::kOff;  // Finish gives it to LoadPacket
  }

  // Reads segments[first...], the last ones of the packet when last: whether
  // all are plain. Each is counted first, so that it knows its first row.
  bool Read(size_t first, bool last) {
    counted = CountRows(segments, first, counted, data, threads);
    if (!made && first < segments.size()) MakeWhole(last);
    for (size_t i = first; i < segments.size(); ++i) {
      Segment& s = segments[i];
      s.placed = whole_rows != 0 && s.first_row + s.rows <= whole_rows;
    }
    RunOn(segments.size() - first, threads, [&](size_t i) { ReadSegment(segments[first + i]); });
    return std::all_of(segments.begin() + static_cast<ptrdiff_t>(first), segments.end(),
                       [](const Segment& s) { return s.plain; });
  }

  // The packet's columns, at the rows counted when they are the last, or
  // else at the rows the whole room would hold at the bytes per row so far,
  // an eighth more: rows get longer or shorter, and the room may be more
  // than the packet. Never more rows than the room holds of the shortest
  // ("<ROW/>"), which keeps the guess modest where the room is far more.
  void MakeWhole(bool last) noexcept {
    const size_t end = segments.back().end;
    if (!counted) return;  // nothing to go by yet
    uint64_t rows = counted;
    if (!last && room > end) {
      const uint64_t rest = uint64_t{room - end} * counted / (end - rows_begin);
      rows = std::min<uint64_t>(counted + rest + rest / 8 + 16, counted + (room - end) / 6);
    }
    made = true;
    try {
      MakeColumns(whole, fields.size(), static_cast<size_t>(rows));
      whole_rows = static_cast<size_t>(rows);
    } catch (...) {
      whole = {};  // no room: every segment reads into columns of its own
    }
  }

  // A segment that a row reader refuses, or that finds no room, is not
  // plain: LoadPacket meets it in Finish and raises what is wrong.
  void ReadSegment(Segment& s) noexcept {
    if (s.placed) return ReadRows(s, fields, data, room, whole, s.first_row);
    try {
      MakeColumns(s.columns, fields.size(), s.rows);
    } catch (...) {
      s.error = std::current_exception();
      return;
    }
    ReadRows(s, fields, data, room, s.columns, 0);
  }

  void EndReading() noexcept {
    {
      std::lock_guard lock(mutex);
      ending = true;
    }
    grown.notify_all();
    if (thread.joinable()) thread.join();
  }

  // Puts back in text what the readers of segments[first...] changed.
  void Undo(char* text, size_t first = 0) {
    if (first < segments.size()) counted = segments[first].first_row;
    for (size_t i = first; i < segments.size(); ++i)
      if (segments[i].reader) segments[i].reader->Undo(text);
    while (segments.size() > first) segments.pop_back();
  }

  // The rows from cut to end, the close tag of ROWDATA: on several threads
  // as LoadPacket reads them, or in one run where a cut falls in a row's text.
  bool ReadRest(size_t end) {
    const size_t first = segments.size();
    if (const auto pieces = CutForThreads(data, cut, end, options); !pieces.empty()) {
      for (const auto& [from, to] : pieces) segments.emplace_back(from, to);
      if (Read(first, true)) return true;
      Undo(data, first);
    }
    segments.emplace_back(cut, end);
    return Read(first, true);
  }

  // The packet of the rows read, once the frame is checked; nullopt when it
  // is not a packet that LoadPacket reads in pieces, as plain rows, the same
  // way.
  std::optional<Packet> TakeRows() {
    if (!utf8 && !IsUtf8Name(PacketEncoding(buffer))) return std::nullopt;
    std::vector<FieldDesc> frame_fields;
    std::optional<RowSpan> span;
    try {
      span = ReadFrame(buffer, frame_fields);
    } catch (const Exception&) {
      return std::nullopt;  // LoadPacket raises it
    }
    if (!span || span->begin != rows_begin || span->end < cut || frame_fields != fields) return std::nullopt;
    if (!std::all_of(segments.begin(), segments.end(), [](const Segment& s) { return s.plain; })) return std::nullopt;
    if (!ReadRest(span->end)) return std::nullopt;
    return Join();
  }

  // The packet's columns cut to the rows read, with the rows of the
  // segments that were read apart copied in (into fresh columns of the rows
  // read where the guess was short), and the values that the readers left as
  // they came read in place.
  Packet Join() {
    Packet packet;
    const size_t rows = counted;
    const bool fits = whole_rows != 0 && rows <= whole_rows;
    const bool one = !fits && segments.size() == 1 && !segments.front().placed;
    if (one) {
      packet.columns = std::move(segments.front().columns);
    } else if (!fits) {
      MakeColumns(packet.columns, fields.size(), rows);
    }
    std::vector<Column>& into = fits ? whole : packet.columns;
    RunOn(segments.size(), threads, [&](size_t i) {
      Segment& s = segments[i];
      const bool copy = !one && !(fits && s.placed);
      const std::vector<Column>& from = s.placed ? whole : s.columns;
      const auto at = static_cast<ptrdiff_t>(s.placed ? s.first_row : 0);
      const auto to = static_cast<ptrdiff_t>(s.first_row);
      const auto n = static_cast<ptrdiff_t>(s.rows);
      for (size_t f = 0; copy && f < fields.size(); ++f) {
        std::copy_n(from[f].cells.begin() + at, n, into[f].cells.begin() + to);
        std::copy_n(from[f].present.begin() + at, n, into[f].present.begin() + to);
      }
      s.columns = {};
      if (s.reader->Unread()) s.reader->Finish(data);
    });
    segments.clear();
    if (fits) {
      for (Column& c : whole) {
        // Cut in place; the pages of a large tail go back to the system.
        const size_t tail = whole_rows - rows;
        if (tail * sizeof(uint64_t) >= kLargeBufferBytes) {
          ReleasePages(c.cells.data() + rows, tail * sizeof(uint64_t));
          ReleasePages(c.present.data() + rows, tail);
        }
        c.cells.resize(rows);
        c.present.resize(rows);
      }
      packet.columns = std::move(whole);
    }
    whole = {};
    packet.fields = std::move(fields);
    packet.row_count = rows;
    packet.buffer = std::move(buffer);
    return packet;
  }
};

PacketStream::PacketStream(bool utf8, const LoadOptions& options, bool in_grew)
    : reading_(std::make_unique<Reading>(utf8, options, in_grew)) {}

PacketStream::~PacketStream() { reading_->EndReading(); }

void PacketStream::Begin(size_t most_bytes) { Begin(nullptr, most_bytes); }

void PacketStream::Begin(char* bytes, size_t room) {
  reading_->EndReading();
  const bool utf8 = reading_->utf8, in_grew = reading_->in_grew;
  const LoadOptions options = reading_->options;
  reading_ = std::make_unique<Reading>(utf8, options, in_grew);
  Reading& r = *reading_;
  if (bytes) {
    r.data = bytes;
    r.room = room;
    r.handed = true;
  } else {
    ReserveLarge(r.buffer, room);
    r.data = r.buffer.data();
    r.room = r.buffer.capacity();
  }
  if (options.whole_document || in_grew) return;
  r.done = false;
  try {
    r.thread = std::thread([&r] { r.Run(); });
  } catch (const std::system_error&) {
    r.done = true;  // no thread: the rows are read in Finish
  }
}

std::string& PacketStream::Buffer() { return reading_->buffer; }

void PacketStream::Grew() noexcept {
  Reading& r = *reading_;
  if (!r.data || r.handed) return;
  if (r.buffer.data() != r.data) {
    r.moved = true;
    return;
  }
  Grew(r.buffer.size());
}

void PacketStream::Grew(size_t size) noexcept {
  Reading& r = *reading_;
  if (!r.data) return;
  if (r.in_grew) {
    if (!r.options.whole_document && r.state != Reading::State::kOff) r.Take(size);
    return;
  }
  try {
    std::lock_guard lock(r.mutex);
    if (r.ending) return;
    r.arrived = size;
  } catch (const std::system_error&) {
    return;  // the readers wait for the next time, or Finish
  }
  r.grown.notify_one();
}

void PacketStream::Settle() {
  Reading& r = *reading_;
  std::unique_lock lock(r.mutex);
  r.settled.wait(lock, [&] { return r.done || r.taken == r.arrived; });
}

void PacketStream::Stop() {
  Reading& r = *reading_;
  r.EndReading();
  r.Undo(r.handed ? r.data : r.buffer.data());
  r.state = Reading::State::kOff;
}

Packet PacketStream::Finish(std::string&& bytes) {
  Reading& r = *reading_;
  r.EndReading();
  if (bytes.data() != r.data) {
    // Not the bytes read: what the readers changed is not in them.
    r.segments.clear();
    r.state = Reading::State::kOff;
  }
  r.handed = false;
  r.buffer = std::move(bytes);
  return Finish();
}

Packet PacketStream::Finish() {
  Reading& r = *reading_;
  if (r.handed) return Finish(std::string());  // the bytes are the producer's
  r.EndReading();
  if (r.moved) r.state = Reading::State::kOff;
  if (!r.options.whole_document && r.state != Reading::State::kOff) {
    if (!r.data) {
      r.data = r.buffer.data();
      r.room = r.buffer.capacity();
    }
    if (r.state == Reading::State::kHead) r.ReadHead(r.buffer.size());
    if (r.state == Reading::State::kRows) {
      if (std::optional<Packet> packet = r.TakeRows()) return std::move(*packet);
    }
  }
  r.Undo(r.buffer.data());
  r.state = Reading::State::kOff;
  return LoadPacket(std::move(r.buffer), r.utf8, r.options);
}

}  // namespace hr::packet
