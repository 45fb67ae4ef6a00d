// The long text handed on as it arrives: one thread waits for the body to
// grow, finds the text's start, then reads its characters into a small buffer
// as the answer's reading reads them (markup/escaped_text.h: references, CR LF
// and bare CRs), each reference once the byte that decides it has arrived, and
// gives the sink a buffer at a time.
#include "platform/soap/soap_answer_stream.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/markup/escaped_text.h"
#include "platform/memory/memory.h"
#include "platform/parallel/parallel.h"
#include "platform/soap/soap_answer_pieces.h"
#include "platform/soap/soap_errors.h"

namespace hr {
namespace {

constexpr size_t kNone = std::string_view::npos;
// How services write a carriage return in text; a text is written again with
// the one it used first.
constexpr std::string_view kCarriageReturns[] = {"&#13;", "&#xD;", "&#xd;"};
// The references a text is written again with (Escaped), beside its carriage return.
constexpr std::string_view kAmpersand = "&amp;", kLess = "&lt;", kGreater = "&gt;";
constexpr size_t kBufferBytes = 256 * 1024;
// The longest reference read here: a longer one (no service writes it) is
// left to the answer's reading.
constexpr size_t kLongestReference = 64;
constexpr size_t kHeadChars = 4096;            // kept of the text, and of its bytes in the body
// A text made in the body is read once this much of it has come, in pieces
// of about the second size.
constexpr size_t kBodyBatchBytes = size_t{1} << 20;
constexpr size_t kBodyPieceBytes = size_t{128} << 10;
constexpr size_t kLeastBodyInBody = 64;
// Pages are given back up to the body's addresses that are multiples of this,
// as the system backs large buffers with large pages of this size, which a
// range that ends within one would split.
constexpr size_t kGiveBackStep = size_t{2} << 20;
// Where the transport is held back (kMostUnreadBytes) the text held is a few
// MB, and a large page's rounding would add as much again: pages then go back
// in steps of this, each large page split once.
constexpr size_t kHeldGiveBackStep = size_t{64} << 10;
// Where pages are given back to a sink slower than the wire (the decipher
// chain), the transport waits while the received text runs ahead of the
// stream's reading by more than this, so that the rest stays in the socket's
// buffers instead of in the body. It is more than the stream waits for before it reads
// (a batch of text made in the body), so that the stream always reads on, and
// some pieces more, so that neither side waits for the other while both keep
// up; no more, as every byte of it is held.
constexpr size_t kMostUnreadBytes = size_t{2} << 20;
static_assert(kMostUnreadBytes > kBodyBatchBytes + kLongestReference);

size_t Find(const char* data, size_t from, size_t to, char c) {
  const void* at = std::memchr(data + from, c, to - from);
  return at ? static_cast<size_t>(static_cast<const char*>(at) - data) : kNone;
}

// The reference Escaped writes a character as; empty for one written as itself.
std::string_view ReferenceFor(char c, std::string_view carriage_return) {
  switch (c) {
    case '&': return kAmpersand;
    case '<': return kLess;
    case '>': return kGreater;
    case '\r': return carriage_return;
    default: return {};
  }
}

// The text as it was received, given to put a run at a time, where it was
// written as Escaped writes it: '&', '<', '>' and CR as references, every
// other character as itself.
template <class Put>
void Escaped(std::string_view text, std::string_view carriage_return, const Put& put) {
  size_t from = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const std::string_view reference = ReferenceFor(text[at], carriage_return);
    if (reference.empty()) continue;
    put(text.substr(from, at - from));
    put(reference);
    from = at + 1;
  }
  put(text.substr(from));
}

// How the service writes a carriage return.
constexpr std::string_view kServiceCarriageReturn = kCarriageReturns[1];

// The character a reference of the service's at `at` (a '&') stands for, and
// its length; none where it is not one of them.
std::pair<char, size_t> ServiceReference(std::string_view bytes, size_t at) {
  const std::string_view rest = bytes.substr(at);
  const auto as = [&](char c, std::string_view reference) {
    return rest.starts_with(reference) ? std::pair{c, reference.size()} : std::pair{'\0', size_t{0}};
  };
  switch (rest.size() > 1 ? rest[1] : '\0') {
    case 'l': return as('<', kLess);
    case 'g': return as('>', kGreater);
    case 'a': return as('&', kAmpersand);
    case '#': return as('\r', kServiceCarriageReturn);
    default: return {'\0', 0};
  }
}

// What the service never writes as itself in text.
bool IsUnwritten(char c) { return c == '\0' || c == '\r' || c == '>'; }

#if defined(__SSE2__)
// Sixteen bytes at a time: a mask of those that are '&', and whether any is
// one the service never writes.
struct Block {
  explicit Block(const char* at) : bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))) {}
  unsigned Ampersands() const {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&'))));
  }
  bool Unwritten() const {
    const __m128i any = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                                     _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>'))));
    return _mm_movemask_epi8(any) != 0;
  }
  void Store(char* out) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes); }
  __m128i bytes;
};
constexpr size_t kBlock = 16;
#endif

// How many characters bytes, a whole number of them, stand for where they are
// written as the service writes text (no null, CR or '>', each '&' one of its
// references); none where they are not.
std::optional<size_t> ServiceTextLength(std::string_view bytes) {
  const char* const data = bytes.data();
  const size_t size = bytes.size();
  size_t length = size, at = 0;
  const auto reference = [&](size_t amp) {
    const size_t read = ServiceReference(bytes, amp).second;
    length -= read - 1;
    return read != 0;
  };
#if defined(__SSE2__)
  // (A reference of the service's holds no second '&', nor anything unwritten.)
  for (; at + kBlock <= size; at += kBlock) {
    const Block block(data + at);
    if (block.Unwritten()) return std::nullopt;
    for (unsigned mask = block.Ampersands(); mask != 0; mask &= mask - 1)
      if (!reference(at + static_cast<size_t>(__builtin_ctz(mask)))) return std::nullopt;
  }
#endif
  for (; at < size; ++at) {
    if (IsUnwritten(data[at])) return std::nullopt;
    if (data[at] == '&' && !reference(at)) return std::nullopt;
  }
  return length;
}

// Writes the characters of bytes written as the service writes text, length
// of them, to out, apart from bytes.
void ReadServiceText(std::string_view bytes, char* out, size_t length) {
  const char* const data = bytes.data();
  size_t at = 0, put = 0;
#if defined(__SSE2__)
  // Each block is stored whole, and what follows a '&' in it written over.
  while (at + kBlock <= bytes.size() && put + kBlock <= length) {
    const Block block(data + at);
    block.Store(out + put);
    const unsigned mask = block.Ampersands();
    if (mask == 0) {
      at += kBlock, put += kBlock;
      continue;
    }
    const auto first = static_cast<size_t>(__builtin_ctz(mask));
    const auto [c, read] = ServiceReference(bytes, at + first);
    put += first;
    out[put++] = c;
    at += first + read;
  }
#endif
  while (at < bytes.size()) {
    const size_t amp = Find(data, at, bytes.size(), '&');
    const size_t run = (amp == kNone ? bytes.size() : amp) - at;
    std::memcpy(out + put, data + at, run);
    at += run, put += run;
    if (amp == kNone) break;
    const auto [c, read] = ServiceReference(bytes, at);
    out[put++] = c;
    at += read;
  }
}

// The size of text escaped as the service writes it.
size_t EscapedSize(std::string_view text) {
  size_t size = 0;
  Escaped(text, kServiceCarriageReturn, [&size](std::string_view run) { size += run.size(); });
  return size;
}

// Writes text escaped as the service writes it so that it ends at out + end,
// from the back, over text itself where text lies below out + end - its
// escaped size: each character is read before anything is written over it.
void WriteEscapedBack(std::string_view text, char* out, size_t end) {
  size_t at = end;
  for (size_t i = text.size(); i-- > 0;) {
    const std::string_view reference = ReferenceFor(text[i], kServiceCarriageReturn);
    if (reference.empty()) {
      out[--at] = text[i];
    } else {
      at -= reference.size();
      std::memcpy(out + at, reference.data(), reference.size());
    }
  }
}

// Whether reference is one Escaped writes, given the text's carriage return
// (adopted here when it has none yet).
bool IsWrittenAgain(std::string_view reference, std::string_view& carriage_return) {
  if (reference == kAmpersand || reference == kLess || reference == kGreater) return true;
  if (!carriage_return.empty()) return reference == carriage_return;
  for (const std::string_view spelling : kCarriageReturns)
    if (reference == spelling) {
      carriage_return = spelling;
      return true;
    }
  return false;
}

}  // namespace

struct TSoapAnswerStream::Reader {
  enum class State { kSeeking, kText, kTaken, kDeclined };

  Reader(TSoapTextSink& s, size_t min, bool give_back, bool caller)
      : sink(s),
        min_bytes(std::max<size_t>(min, 1)),
        give_back_pages(give_back),
        on_caller(caller),
        holds_back(give_back && !caller && s.SlowerThanTheWire()) {}

  TSoapTextSink& sink;
  const size_t min_bytes;
  const bool give_back_pages;
  const bool on_caller;  // no thread: read in Received and Ended
  const bool holds_back;  // the transport waits for the thread's reading

  std::mutex mutex;  // guards what follows up to the thread
  std::condition_variable grown;
  std::condition_variable caught_up;  // read_to moved, or the thread reads no more
  size_t read_to = 0;        // where the thread's reading of the text has come to
  bool reading_text = false;  // the thread looks for the text or reads it, and will read on
  const char* data = nullptr;  // the body, once a 2xx answer has been seen
  size_t size = 0;             // of it received
  size_t announced = 0;
  bool ended = false;
  std::thread thread;
  bool stopped = false;  // read on the caller's thread, and reads no more
  bool in_place = false;  // the sink reads the body's bytes (ReadsInPlace)
  bool in_body = false;   // the sink takes the text made in the body (TakesTextInBody)

  // The thread's own.
  State state = State::kSeeking;
  size_t scanned = 0;         // where the search for the start goes on
  size_t start = kNone;       // after a '>' with no '<' since
  size_t begin = 0, end = 0;  // the text, once found / once whole
  size_t fed = 0;             // handed on up to here
  std::string buffer;         // kBufferBytes and room for a reference past them
  size_t buffer_size = 0;     // of it filled
  size_t buffer_end = 0;      // where the body's bytes in buffer end
  size_t unwritten_from = kNone;  // the first byte of the text that Escaped does not write so
  size_t written = 0;         // characters the sink was given
  std::string head;           // the first kHeadChars of them
  std::string_view carriage_return;  // as the text writes it, once it has one
  // Where the sink's characters so far end in the body, at each Write; the
  // sink's remakeable prefix, and the part of it given back.
  std::deque<std::pair<size_t, size_t>> marks;  // (characters, body offset)
  size_t remakeable_chars = 0, remakeable_end = 0;
  size_t given_back_chars = 0, given_back_end = 0;  // 0: nothing given back
  size_t released_end = 0;  // of the pages given back, within given_back_end
  // A text made in the body: the body's bytes before it, the characters made
  // from the body's front (of the text's bytes up to fed), where no '<' was
  // found since fed.
  std::string before;
  size_t made = 0;
  size_t looked = 0;
  // The pieces of the bytes from fed to counted_end, checked and counted
  // (so many characters in all) but not read yet.
  std::vector<soap_pieces::TextPiece> counted;
  size_t counted_end = 0, counted_chars = 0;
  bool visible = false;  // a character made is not white space

  void Run() {
    // However the thread stops, a transport waiting for it goes on.
    struct Stopped {
      Reader& r;
      ~Stopped() { r.ReadTo(kNone); }
    } on_stop{*this};
    size_t seen = 0;
    for (;;) {
      size_t available;
      bool whole;
      {
        std::unique_lock lock(mutex);
        grown.wait(lock, [&] { return size > seen || ended; });
        available = size;
        whole = ended && size == available;
      }
      seen = available;
      if (!Step(available, whole)) return;
      ReadTo(state == State::kSeeking ? scanned : in_body ? counted_end : fed);
    }
  }

  // The body has been looked at up to at (kNone: the thread reads no more).
  void ReadTo(size_t at) {
    if (!holds_back) return;
    {
      std::lock_guard lock(mutex);
      reading_text = at != kNone && (state == State::kSeeking || state == State::kText);
      read_to = std::max(read_to, at == kNone ? 0 : at);
    }
    caught_up.notify_one();
  }

  // On the transport's thread: waits while the text received runs too far
  // ahead of the thread's reading.
  void WaitForReading() {
    if (!holds_back) return;
    std::unique_lock lock(mutex);
    caught_up.wait(lock, [&] { return !reading_text || size - std::min(size, read_to) <= kMostUnreadBytes; });
  }

  // Reads what has arrived; false once it reads no more.
  bool Step(size_t available, bool whole) {
    try {
      Take(available, whole);
    } catch (...) {
      state = State::kDeclined;  // the reading of the whole answer meets the same
    }
    const bool done = state == State::kTaken || state == State::kDeclined || whole;
    if (done && state != State::kTaken) state = State::kDeclined;
    return !done;
  }

  void Take(size_t available, bool whole) {
    if (state == State::kSeeking && !Seek(available)) return;
    Feed(available, whole);
  }

  // Whether the text's start is found: after the first '>' after the last
  // '<', once min_bytes without a '<' have followed it.
  bool Seek(size_t available) {
    for (;;) {
      if (start == kNone) {
        const size_t gt = Find(data, scanned, available, '>');
        if (gt == kNone) {
          scanned = available;
          return false;
        }
        start = scanned = gt + 1;
      }
      const size_t window = std::min(available, start + min_bytes);
      const size_t lt = Find(data, scanned, window, '<');
      if (lt != kNone) {
        start = kNone;
        scanned = lt + 1;
        continue;
      }
      scanned = window;
      if (window < start + min_bytes) return false;
      begin = fed = buffer_end = looked = counted_end = start;
      state = State::kText;
      in_place = sink.ReadsInPlace();
      // (A body so short might lie in its string, and move with it.)
      in_body = give_back_pages && announced >= kLeastBodyInBody && sink.TakesTextInBody();
      if (in_body) {
        before.assign(data, begin);
        sink.BeginInBody(const_cast<char*>(data), announced - begin);
        return true;
      }
      if (!in_place) buffer.resize(kBufferBytes + kLongestReference + 1);
      sink.Begin(announced - begin);
      return true;
    }
  }

  void Decline() { state = State::kDeclined; }

  // Reads the text that has arrived, up to a reference or CR whose reading
  // depends on bytes still to come.
  void Feed(size_t available, bool whole) {
    if (in_body) return FeedInBody(available, whole);
    if (in_place) return FeedInPlace(available, whole);
    const size_t lt = Find(data, fed, available, '<');
    const bool last = lt != kNone;  // the text ends at stop, with a '<' that decides what is open there
    const size_t stop = last ? lt : available;
    if (Find(data, fed, stop, '\0') != kNone) return Decline();  // not one text to the answer's reading
    const size_t cr = Find(data, fed, stop, '\r');
    const bool any_cr = cr != kNone;
    // A bare '>' or CR is what Escaped never writes.
    unwritten_from = std::min({unwritten_from, cr, Find(data, fed, stop, '>')});
    size_t at = fed;
    while (at < stop) {
      size_t next;
      if (any_cr) {
        for (next = at; next < stop && data[next] != '&' && data[next] != '\r';) ++next;
      } else {
        next = Find(data, at, stop, '&');
        if (next == kNone) next = stop;
      }
      Copy(at, next);
      at = next;
      if (at == stop) break;
      if (data[at] == '\r') {
        if (at + 1 == stop && !last) break;  // a line feed may follow
        Room(1)[0] = '\n';  // CR LF and a bare CR read as a line feed
        ++buffer_size;
        at += data[at + 1] == '\n' ? 2 : 1;
      } else {
        size_t decides = at + 1;
        while (decides < stop && markup::kInReference[static_cast<uint8_t>(data[decides])]) ++decides;
        if (decides - at > kLongestReference) return Decline();
        if (decides == stop && !last) break;  // what it is is still to come
        char* const out = Room(decides + 1 - at);
        char* put = out;
        // Reads no further than the byte that decides it, which is there.
        const char* const after = markup::detail::PutReference(const_cast<char*>(data) + at, put);
        buffer_size += static_cast<size_t>(put - out);
        const size_t read = static_cast<size_t>(after - (data + at));
        if (!IsWrittenAgain(std::string_view(data + at, read), carriage_return))
          unwritten_from = std::min(unwritten_from, at);
        at += read;
      }
      buffer_end = at;
    }
    fed = at;
    if (!last && !whole) {
      if (buffer_size >= kBufferBytes / 2) Flush();
      return;
    }
    if (!last || at != stop) return Decline();  // no end
    Flush();
    if (state != State::kText) return;
    end = stop;
    state = sink.End() ? State::kTaken : State::kDeclined;
  }

  // The body's bytes as they are, up to the text's end.
  void FeedInPlace(size_t available, bool whole) {
    const size_t lt = Find(data, fed, available, '<');
    const size_t stop = lt == kNone ? available : lt;
    for (size_t n; fed < stop && state == State::kText; fed += n) {
      n = std::min(stop - fed, kBufferBytes);
      Deliver(std::string_view(data + fed, n), fed + n);
    }
    if (state != State::kText || (lt == kNone && !whole)) return;
    if (lt == kNone) return Decline();
    end = stop;
    head = ReadHead(head);
    state = sink.End() ? State::kTaken : State::kDeclined;
  }

  // The text made in the body, a batch at a time: what has arrived, but for
  // a reference that may go on past it, once it is kBodyBatchBytes or the
  // text's end.
  void FeedInBody(size_t available, bool whole) {
    const size_t lt = Find(data, looked, available, '<');
    const bool last = lt != kNone;
    const size_t stop = last ? lt : available;
    looked = stop;
    if (!last) {
      if (whole) return Decline();  // no end
      if (stop - counted_end < (on_caller ? 1 : kBodyBatchBytes)) return;
    }
    size_t to = stop;
    if (!last) {
      // A reference of the service's is at most five bytes.
      const size_t tail = std::max(counted_end, stop - std::min<size_t>(stop, 4));
      for (size_t at = tail; at < stop; ++at)
        if (data[at] == '&') to = std::min(to, at);
    }
    // A batch no longer than the gap between the characters made (with
    // those of the batch counted before it) and its bytes is read straight
    // to its place: its characters, never more than its bytes, reach none of
    // its bytes.
    while (counted_end < to) {
      size_t next = std::min(to, counted_end + std::max(counted_end - made - counted_chars, kBodyBatchBytes));
      if (next < to) next = std::min(to, Find(data, next, to, '&'));  // a reference stays whole
      if (!MakeInBody(next)) return Decline();
    }
    if (!last) return;
    if (!MakeInBody(counted_end)) return Decline();  // the last batch counted
    if (!visible) return Decline();  // white space alone is no text to the answer's reading
    end = stop;
    state = sink.End() ? State::kTaken : State::kDeclined;
    // The text's bytes past its characters are read no more (PutBack writes
    // them all again): their pages go back, once, a large page split at most
    // at either end.
    if (state == State::kTaken) ReleasePages(const_cast<char*>(data) + made, end - made);
  }

  // Checks and counts the text's bytes from counted_end to `to`, in pieces
  // each starting at a reference, and makes the characters of those counted
  // before at the body's front, after those made before, then gives them to
  // the sink. Where the counted ones all go below their bytes, they are read
  // there straight in the same round on the worker pool as the new ones are
  // counted (which their characters do not reach); else they are read
  // first, those that go below the first piece's bytes straight and the rest
  // in place, then moved down in order. false where the new bytes are not as
  // the service writes text (none of them changed), or the sink declines.
  bool MakeInBody(size_t to) {
    std::vector<soap_pieces::TextPiece> fresh;
    // (Tests cut a small answer everywhere, a large one often enough.)
    const size_t piece_bytes = !on_caller ? kBodyPieceBytes : announced < (size_t{64} << 10) ? 7 : 4096;
    for (size_t at = counted_end; at < to;) {
      const size_t cut = at + piece_bytes < to ? Find(data, at + piece_bytes, to, '&') : kNone;
      const size_t piece_end = cut == kNone ? to : cut;
      fresh.push_back({at, piece_end});
      at = piece_end;
    }
    char* const front = const_cast<char*>(data);
    const size_t from = made;
    std::vector<size_t> places;  // of the counted pieces read straight
    for (size_t at = made; places.size() < counted.size() && at + counted[places.size()].length <= fed;)
      places.push_back(std::exchange(at, at + counted[places.size()].length));
    if (places.size() < counted.size()) {
      ReadCounted(places);
      places.clear();
    }
    std::atomic<bool> spelled{true};
    RunOnThreads(places.size() + fresh.size(), [&](size_t i) {
      if (i < places.size()) return ReadServiceText(BytesOf(counted[i]), front + places[i], counted[i].length);
      soap_pieces::TextPiece& piece = fresh[i - places.size()];
      const std::optional<size_t> length = ServiceTextLength(BytesOf(piece));
      if (length) piece.length = *length;
      else spelled.store(false, std::memory_order_relaxed);
    });
    if (!places.empty()) made += counted_chars;
    counted.clear();
    counted_chars = 0;
    fed = counted_end;
    const bool given = from == made || Give(std::string_view(front + from, made - from));
    if (!spelled || !given) return false;
    counted = std::move(fresh);
    for (const soap_pieces::TextPiece& piece : counted) counted_chars += piece.length;
    counted_end = to;
    ReadTo(counted_end);
    return true;
  }

  std::string_view BytesOf(const soap_pieces::TextPiece& piece) const {
    return std::string_view(data + piece.begin, piece.end - piece.begin);
  }

  // Reads the counted pieces that do not all go below their bytes: those at
  // places straight, the rest in place, then moved down in order.
  void ReadCounted(const std::vector<size_t>& places) {
    char* const front = const_cast<char*>(data);
    RunOnThreads(places.size(),
                 [&](size_t i) { ReadServiceText(BytesOf(counted[i]), front + places[i], counted[i].length); });
    for (size_t i = 0; i < places.size(); ++i) made += counted[i].length;
    std::vector<soap_pieces::TextPiece> rest(counted.begin() + static_cast<ptrdiff_t>(places.size()), counted.end());
    made = soap_pieces::ReadPieces(front, rest, made, ThreadsToUse(0));
    counted_chars = 0;
  }

  // Gives the sink the characters just made.
  bool Give(std::string_view chars) {
    visible = visible || chars.find_first_not_of(" \t\r\n") != chars.npos;
    if (head.size() < kHeadChars) head.append(chars.substr(0, kHeadChars - head.size()));
    written += chars.size();
    return sink.Write(chars);
  }

  // The characters that raw, the text's first bytes, stands for, read as the
  // answer's reading reads them, up to a reference or CR LF that may go on
  // past raw (or a null): the head of a text read in place.
  static std::string ReadHead(std::string_view raw) {
    size_t cut = std::min(raw.find('\0'), raw.size());
    const size_t amp = raw.substr(0, cut).rfind('&');
    if (amp != kNone) {
      size_t decides = amp + 1;
      while (decides < cut && markup::kInReference[static_cast<uint8_t>(raw[decides])]) ++decides;
      if (decides == cut) cut = amp;
    }
    if (cut > 0 && raw[cut - 1] == '\r') --cut;
    std::string chars(raw.substr(0, cut));
    chars += '<';  // ends the text as the body's next tag would
    chars.resize(markup::ReadText(chars.data(), cut));
    return chars;
  }

  // Room for bytes more in buffer, emptied first when they do not fit.
  char* Room(size_t bytes) {
    if (buffer_size + bytes > buffer.size()) Flush();
    return buffer.data() + buffer_size;
  }

  void Copy(size_t from, size_t to) {
    if (buffer_size == 0 && to - from >= kBufferBytes / 2) {
      // A long run without references is handed on where it lies.
      for (size_t n; from < to; from += n) {
        n = std::min(to - from, kBufferBytes);
        Deliver(std::string_view(data + from, n), from + n);
      }
      return;
    }
    while (from < to) {
      if (buffer_size >= kBufferBytes) Flush();
      const size_t n = std::min(to - from, kBufferBytes - buffer_size);
      std::memcpy(buffer.data() + buffer_size, data + from, n);
      buffer_size += n;
      from += n;
      buffer_end = from;
      if (buffer_size >= kBufferBytes) Flush();
    }
  }

  void Flush() {
    if (buffer_size != 0) Deliver(std::string_view(buffer.data(), buffer_size), buffer_end);
    buffer_size = 0;
  }

  // Gives the sink chars, which end at raw_end in the body.
  void Deliver(std::string_view chars, size_t raw_end) {
    if (state != State::kText) return;
    if (head.size() < kHeadChars) head.append(chars.substr(0, kHeadChars - head.size()));
    if (!sink.Write(chars)) return Decline();
    written += chars.size();
    buffer_end = raw_end;
    if (give_back_pages) GiveBack();
    ReadTo(raw_end);
  }

  // Gives back the pages of what the sink can remake, past the text's first
  // bytes (which the answer's reading still looks at), a step at a time.
  void GiveBack() {
    if (buffer_end <= unwritten_from) marks.emplace_back(written, buffer_end);
    const size_t can = sink.Remakeable();
    while (!marks.empty() && marks.front().first <= can) {
      std::tie(remakeable_chars, remakeable_end) = marks.front();
      marks.pop_front();
    }
    const size_t from = released_end ? released_end : begin + kHeadChars;
    const auto address = reinterpret_cast<uintptr_t>(data);
    const uintptr_t step = holds_back ? kHeldGiveBackStep : kGiveBackStep;
    const uintptr_t step_end = (address + remakeable_end) & ~(step - 1);
    if (step_end <= address + from) return;
    const auto to = static_cast<size_t>(step_end - address);
    ReleasePages(const_cast<char*>(data) + from, to - from);
    released_end = to;
    // What PutBack writes again reaches past the pages given back.
    given_back_chars = remakeable_chars;
    given_back_end = remakeable_end;
  }
};

TSoapAnswerStream::TSoapAnswerStream(TSoapTextSink& sink, size_t min_bytes, bool give_back_pages,
                                     bool read_on_caller)
    : reader_(std::make_unique<Reader>(sink, min_bytes, give_back_pages, read_on_caller)) {}

TSoapAnswerStream::~TSoapAnswerStream() { Ended(); }

void TSoapAnswerStream::Received(int status, std::string_view body, int64_t announced) {
  Reader& r = *reader_;
  if (status < 200 || status >= 300) return;
  {
    std::lock_guard lock(r.mutex);
    if (r.ended) return;
    if (!r.data) {
      if (announced < static_cast<int64_t>(r.min_bytes)) {
        r.ended = true;  // too small to hold a long text: read as it is
        return;
      }
      r.data = body.data();
      r.announced = static_cast<size_t>(announced);
    }
    r.size = body.size();
  }
  if (r.on_caller) {
    if (!r.stopped) r.stopped = !r.Step(r.size, false);
    return;
  }
  if (!r.thread.joinable()) {
    {
      std::lock_guard lock(r.mutex);
      r.reading_text = r.holds_back;  // held back from the thread's start on
    }
    try {
      r.thread = std::thread([&r] { r.Run(); });
    } catch (const std::system_error&) {
      std::lock_guard lock(r.mutex);
      r.ended = true;  // no thread: the text is read once the answer is whole
      r.reading_text = false;
      return;
    }
  }
  r.grown.notify_one();
  r.WaitForReading();
}

void TSoapAnswerStream::Ended() noexcept {
  Reader& r = *reader_;
  {
    std::lock_guard lock(r.mutex);
    r.ended = true;
  }
  if (r.on_caller) {
    if (r.data && !r.stopped) r.Step(r.size, true);
    r.stopped = true;
  } else {
    r.grown.notify_one();
    if (r.thread.joinable()) r.thread.join();
  }
  // The body may go once Ended returns, however the text ended: a sink that
  // reads it in place stops reading it.
  if (r.in_body || r.in_place) r.sink.Pause();
}

bool TSoapAnswerStream::Took(size_t begin, size_t end) const {
  const Reader& r = *reader_;
  return r.state == Reader::State::kTaken && r.begin == begin && r.end == end;
}

bool TSoapAnswerStream::GaveBackPages() const { return reader_->given_back_end != 0; }

bool TSoapAnswerStream::ChangedBody() const { return GaveBackPages() || reader_->made != 0; }

std::optional<TSoapTextInBody> TSoapAnswerStream::TextInBody() const {
  const Reader& r = *reader_;
  if (!r.in_body || r.state != Reader::State::kTaken) return std::nullopt;
  return TSoapTextInBody{r.begin, r.end, r.made, r.min_bytes, r.before};
}

const std::string& TSoapAnswerStream::Head() const { return reader_->head; }

void TSoapAnswerStream::PutBack(std::string& body) const {
  const Reader& r = *reader_;
  if (r.made != 0) {
    // The text up to fed is as the service writes it, which its characters
    // are written as again, from the back, over themselves.
    r.sink.Leave();
    const std::string_view chars(body.data(), std::min(r.made, body.size()));
    if (body.data() != r.data || body.size() < r.fed || chars.size() != r.made ||
        EscapedSize(chars) != r.fed - r.begin)
      throw ESOAPError("the received text cannot be made again");
    WriteEscapedBack(chars, body.data(), r.fed);
    r.before.copy(body.data(), r.before.size());
    return;
  }
  if (r.given_back_end == 0) return;
  std::string text;
  r.sink.Remake(r.given_back_chars, text);
  size_t at = r.begin;
  const auto put = [&](std::string_view bytes) {
    if (bytes.size() > r.given_back_end - at) throw ESOAPError("the received text cannot be made again");
    std::memcpy(body.data() + at, bytes.data(), bytes.size());
    at += bytes.size();
  };
  // A sink that reads in place remakes the body's bytes themselves.
  if (r.in_place) put(text);
  else Escaped(text, r.carriage_return, put);
  if (text.size() != r.given_back_chars || at != r.given_back_end)
    throw ESOAPError("the received text cannot be made again");
}

}  // namespace hr
