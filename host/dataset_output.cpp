// A dataset's records written straight from its columns: each value's text is
// taken where the packet holds it or formatted into a scratch buffer, and goes
// into the sink's large writes, so no table of the output is ever built.
#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/output.h"
#include "host/text_width.h"
#include "platform/base64/base64.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/value_text.h"
#include "platform/parallel/parallel.h"
#include "platform/text/text.h"

namespace hr::host {
namespace {

// The values of a packet as the output shows them.
class Values {
 public:
  // Blobs as their bytes in base64, or as "(N bytes)".
  Values(const packet::Packet& packet, bool blobs_in_base64) : packet_(packet), base64_(blobs_in_base64) {}

  const packet::Packet& Packet() const { return packet_; }

  // The text of a present value of a field that is no blob.
  std::string_view Text(size_t field, uint64_t cell) { return packet::ValueUtf8(packet_, field, cell, scratch_); }

  // False for a null value.
  bool Get(size_t field, size_t row, std::string_view& text) {
    const packet::Column& column = packet_.columns[field];
    if (!column.present[row]) return false;
    const uint64_t cell = column.cells[row];
    if (packet_.fields[field].kind != packet::ValueKind::kBlob) {
      text = Text(field, cell);
      return true;
    }
    // The packet's base64 may be broken into lines or end unpadded.
    const std::string bytes = Base64Decode(packet_.TextAt(cell));
    if (base64_) {
      blob_ = Base64EncodeLine(bytes);
    } else {
      char size[32] = "(";
      char* end = std::to_chars(size + 1, size + 24, bytes.size()).ptr;
      blob_.assign(size, end).append(" bytes)");
    }
    text = blob_;
    return true;
  }

 private:
  const packet::Packet& packet_;
  bool base64_;
  packet::ValueScratch scratch_;
  std::string blob_;
};

std::vector<std::string> FieldNames(const TClientDataSet& dataset) {
  std::vector<std::string> names;
  for (int i = 0; i < dataset.FieldCount(); ++i) names.push_back(ToUtf8(dataset.Fields(i).FieldName()));
  return names;
}

// What a byte of the packet's text is to a format's quick way of writing it:
// NUL ends the text, a byte beyond ASCII calls for a check of the UTF-8, and a
// special byte for the format's quoting or escaping.
enum : uint8_t { kTextEnd = 1, kBeyondAscii = 2, kSpecial = 4 };
using ByteClasses = std::array<uint8_t, 256>;

constexpr ByteClasses ClassesFor(std::string_view special, bool controls_special) {
  ByteClasses t{};
  for (int c = 0x80; c < 0x100; ++c) t[c] = kBeyondAscii;
  for (int c = 1; c < 0x20 && controls_special; ++c) t[c] = kSpecial;
  for (char c : special) t[static_cast<unsigned char>(c)] = kSpecial;
  t[0] = kTextEnd;
  return t;
}

constexpr ByteClasses kJsonClasses = ClassesFor("\"\\", true);  // what AppendJson escapes
constexpr ByteClasses kCsvClasses = ClassesFor(",\"\r\n", false);  // what makes AppendCsv quote

// The punctuation of a format that writes one line a record.
struct Layout {
  std::string_view fields_begin, fields_end;  // around the field names
  std::string_view first_row, row, row_end;    // before the first record, before each later one, after each
  std::string_view separator, end;             // between values, after everything
  std::string_view null;
  void (*value)(OutputSink&, std::string_view);
  const ByteClasses* classes;  // the bytes value changes
  // Values of every kind but text (numbers, dates, base64) hold nothing that
  // needs quoting or escaping.
  void (*plain)(OutputSink&, std::string_view);
};

void AppendPlain(OutputSink& out, std::string_view text) { out.Append(text); }
void AppendPlainJson(OutputSink& out, std::string_view text) {
  out.Append('"');
  out.Append(text);
  out.Append('"');
}

constexpr Layout kJson = {"{\"fields\": [", "], \"rows\": [", "\n  [", ",\n  [", "]", ", ", "]}\n", "null",
                          AppendJson, &kJsonClasses, AppendPlainJson};
constexpr Layout kCsv = {"", "\r\n", "", "", "\r\n", ",", "", "", AppendCsv, &kCsvClasses, AppendPlain};

// A text value found, measured and checked in one pass over its bytes in the
// packet: well-formed UTF-8 with nothing that layout quotes or escapes goes out
// as it lies (in JSON's quotes); anything else goes the way of every value.
void WriteText(OutputSink& out, const Layout& layout, Values& values, size_t field, uint64_t cell) {
  const char* const text = values.Packet().buffer.data() + cell;
  const ByteClasses& classes = *layout.classes;
  uint8_t seen = 0;
  size_t n = 0;
  for (uint8_t c; !((c = classes[static_cast<unsigned char>(text[n])]) & kTextEnd); ++n) seen |= c;
  const std::string_view bytes(text, n);
  if (seen == 0 || (seen == kBeyondAscii && IsUtf8(bytes))) return layout.plain(out, bytes);
  layout.value(out, values.Text(field, cell));
}

// Records [from, to) in layout.
void WriteRecords(OutputSink& out, const packet::Packet& packet, size_t fields, const Layout& layout, size_t from,
                  size_t to) {
  Values values(packet, true);
  std::vector<bool> text_field(fields);
  for (size_t f = 0; f < fields; ++f) text_field[f] = packet.fields[f].kind == packet::ValueKind::kText;
  std::string_view text;
  for (size_t r = from; r < to; ++r) {
    out.Append(r ? layout.row : layout.first_row);
    for (size_t f = 0; f < fields; ++f) {
      if (f) out.Append(layout.separator);
      const packet::Column& column = packet.columns[f];
      if (!column.present[r]) out.Append(layout.null);
      else if (text_field[f]) WriteText(out, layout, values, f, column.cells[r]);
      else if (values.Get(f, r, text)) layout.plain(out, text);
    }
    out.Append(layout.row_end);
  }
}

// Writes the records [from, to) of a result to out.
using RecordWriter = std::function<void(OutputSink& out, size_t from, size_t to)>;

// Many records are formatted on several threads, a piece at a time, each
// piece into a slot of its own; whichever thread finds the next piece in order
// formatted writes it, and what follows it that is ready, while the others
// go on formatting. A slot is used again once its piece is out, so at most
// two pieces a thread are held, and no thread waits for a whole round of
// others. A thread that finds no free slot waits only for pieces that running
// threads have taken and are formatting, which never wait themselves, so the
// output ends however few threads the pool gives it.
class PiecesInOrder {
 public:
  PiecesInOrder(OutputSink& out, size_t rows, const RecordWriter& write, size_t threads, size_t piece)
      : out_(out), rows_(rows), write_(write), piece_(piece), pieces_((rows + piece - 1) / piece),
        slots_(std::min(pieces_, 2 * threads)), threads_(threads) {}

  void Write() {
    RunOnThreads(threads_, [this](size_t) { Work(); });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Slot {
    std::string text;
    std::exception_ptr failure;
    bool ready = false;  // formatted, not yet written
    std::condition_variable free;  // its piece went out, or the output failed
  };

  Slot& SlotOf(size_t piece) { return slots_[piece % slots_.size()]; }

  void Work() {
    std::unique_lock lock(mutex_);
    while (!failure_ && next_ < pieces_) {
      const size_t piece = next_++;
      // The slot is free once the piece it held before is written.
      while (piece >= written_ + slots_.size()) {
        if (failure_) return;
        if (!writing_ && WriteReady(lock)) continue;
        SlotOf(piece).free.wait(lock);
      }
      if (failure_) return;
      lock.unlock();
      Format(SlotOf(piece), piece * piece_);
      lock.lock();
      SlotOf(piece).ready = true;
      if (!writing_) WriteReady(lock);
    }
  }

  void Format(Slot& slot, size_t from) {
    slot.text.clear();
    slot.failure = nullptr;
    try {
      OutputSink text([&slot](std::string_view bytes) { slot.text += bytes; }, 16 << 10);
      write_(text, from, std::min(rows_, from + piece_));
      text.Flush();
    } catch (...) {
      slot.failure = std::current_exception();
    }
  }

  // Writes the pieces that are next in order and formatted, the lock let go
  // while each is written; a piece that failed, or a write that fails, ends
  // the output there, as it would have with one thread. Says whether any
  // piece went out. REQUIRES: lock held, no other thread writing.
  bool WriteReady(std::unique_lock<std::mutex>& lock) {
    writing_ = true;
    const size_t before = written_;
    while (!failure_ && written_ < pieces_ && SlotOf(written_).ready) {
      Slot& slot = SlotOf(written_);
      lock.unlock();
      std::exception_ptr failure = slot.failure;
      if (!failure) {
        try {
          out_.Write(slot.text);
        } catch (...) {
          failure = std::current_exception();
        }
      }
      lock.lock();
      if (failure) {
        failure_ = failure;
        for (Slot& s : slots_) s.free.notify_all();
      } else {
        slot.ready = false;
        ++written_;
        slot.free.notify_all();
      }
    }
    writing_ = false;
    return written_ != before;
  }

  OutputSink& out_;
  const size_t rows_;
  const RecordWriter& write_;
  const size_t piece_, pieces_;
  std::vector<Slot> slots_;
  const size_t threads_;
  std::mutex mutex_;  // guards what follows and every slot's ready flag
  size_t next_ = 0;     // the next piece to take
  size_t written_ = 0;  // pieces written, in order
  bool writing_ = false;
  std::exception_ptr failure_;
};

// Whether rows are many enough to be written on threads, and how.
struct Split {
  size_t threads, piece;
  Split(size_t rows, const OutputOptions& options)
      : threads(ThreadsToUse(options.threads)), piece(std::max<size_t>(options.piece_rows, 1)) {
    if (rows < 2 * piece) threads = 1;
  }
};

void WriteOnThreads(OutputSink& out, size_t rows, const RecordWriter& write, const OutputOptions& options) {
  const Split split(rows, options);
  if (split.threads < 2) return write(out, 0, rows);
  PiecesInOrder(out, rows, write, split.threads, split.piece).Write();
}

void PrintRecords(OutputSink& out, const packet::Packet& packet, const std::vector<std::string>& names,
                  const Layout& layout, const OutputOptions& options) {
  out.Append(layout.fields_begin);
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out.Append(layout.separator);
    layout.value(out, names[i]);
  }
  out.Append(layout.fields_end);
  WriteOnThreads(
      out, packet.row_count,
      [&](OutputSink& text, size_t from, size_t to) { WriteRecords(text, packet, names.size(), layout, from, to); },
      options);
  out.Append(layout.end);
}

// A value as the text table shows it.
struct Shown {
  std::string_view text;
  size_t width;
};

constexpr size_t kMaxWidth = 60;
constexpr std::string_view kCut = "...";

// Control characters escaped (line breaks and tabs by name, the others as
// EscapeControlChars writes them), cut to kMaxWidth columns. Printable ASCII
// that fits is shown as it is; anything else is rewritten into buffer.
Shown Show(std::string_view text, std::string& buffer) {
  bool plain = text.size() <= kMaxWidth;
  for (char c : text) plain &= c >= 0x20 && c < 0x7F;
  if (plain) return {text, text.size()};
  buffer.clear();
  for (char c : text) {
    switch (c) {
      case '\n': buffer += "\\n"; break;
      case '\r': buffer += "\\r"; break;
      case '\t': buffer += "\\t"; break;
      default: buffer += c;
    }
  }
  buffer = EscapeControlChars(buffer);
  size_t width = DisplayWidth(buffer);
  if (width > kMaxWidth) {
    buffer.resize(PrefixForWidth(buffer, kMaxWidth - kCut.size()));
    width = DisplayWidth(buffer) + kCut.size();
    buffer += kCut;
  }
  return {buffer, width};
}

// One line of the table: the cells padded to their columns, no blank at the end.
class Line {
 public:
  explicit Line(const std::vector<size_t>& widths) : widths_(widths) {}
  void Add(size_t column, Shown cell) {
    if (column) text_.append(2, ' ');
    text_ += cell.text;
    text_.append(widths_[column] - std::min(widths_[column], cell.width), ' ');
  }
  void WriteTo(OutputSink& out) {
    text_.erase(text_.find_last_not_of(' ') + 1);
    text_ += '\n';
    out.Append(text_);
    text_.clear();
  }

 private:
  const std::vector<size_t>& widths_;
  std::string text_;
};

// The widest a field's values are shown in rows [from, to), at least as wide as
// widths says already.
void MeasureWidths(const packet::Packet& packet, size_t from, size_t to, std::vector<size_t>& widths) {
  Values values(packet, false);
  std::string buffer;
  std::string_view text;
  for (size_t r = from; r < to; ++r)
    for (size_t f = 0; f < widths.size(); ++f)
      if (values.Get(f, r, text)) widths[f] = std::max(widths[f], Show(text, buffer).width);
}

// The widths of the names and of every value, many rows measured on several
// threads, a part each.
std::vector<size_t> ColumnWidths(const packet::Packet& packet, const std::vector<std::string>& names,
                                 const OutputOptions& options) {
  std::string buffer;
  std::vector<size_t> widths(names.size());
  for (size_t f = 0; f < names.size(); ++f) widths[f] = Show(names[f], buffer).width;
  const size_t parts = Split(packet.row_count, options).threads;
  if (parts < 2) {
    MeasureWidths(packet, 0, packet.row_count, widths);
    return widths;
  }
  std::vector<std::vector<size_t>> part_widths(parts, widths);
  std::vector<std::exception_ptr> failures(parts);
  RunOnThreads(parts, [&](size_t i) {
    try {
      MeasureWidths(packet, packet.row_count * i / parts, packet.row_count * (i + 1) / parts, part_widths[i]);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  for (size_t i = 0; i < parts; ++i) {
    if (failures[i]) std::rethrow_exception(failures[i]);
    for (size_t f = 0; f < widths.size(); ++f) widths[f] = std::max(widths[f], part_widths[i][f]);
  }
  return widths;
}

void PrintText(OutputSink& out, const packet::Packet& packet, const std::vector<std::string>& names,
               const OutputOptions& options) {
  const std::vector<size_t> widths = ColumnWidths(packet, names, options);
  std::string buffer;
  Line line(widths);
  for (size_t f = 0; f < names.size(); ++f) line.Add(f, Show(names[f], buffer));
  line.WriteTo(out);
  WriteOnThreads(
      out, packet.row_count,
      [&](OutputSink& text, size_t from, size_t to) {
        Values values(packet, false);
        Line row(widths);
        std::string shown;
        std::string_view value;
        for (size_t r = from; r < to; ++r) {
          for (size_t f = 0; f < names.size(); ++f)
            row.Add(f, values.Get(f, r, value) ? Show(value, shown) : Shown{});
          row.WriteTo(text);
        }
      },
      options);
  out.Append('(');
  out.Append(std::to_string(packet.row_count));
  out.Append(packet.row_count == 1 ? " row)\n" : " rows)\n");
}

}  // namespace

void PrintDataset(OutputSink& out, Format format, const TClientDataSet& dataset, const OutputOptions& options) {
  static const packet::Packet kEmpty;
  const packet::Packet& packet = dataset.Records() ? *dataset.Records() : kEmpty;
  const std::vector<std::string> names = FieldNames(dataset);
  switch (format) {
    case Format::Json: return PrintRecords(out, packet, names, kJson, options);
    case Format::Csv: return PrintRecords(out, packet, names, kCsv, options);
    case Format::Table: return PrintText(out, packet, names, options);
  }
}

}  // namespace hr::host
