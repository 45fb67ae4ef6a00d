// The long text handed on as it arrives: one thread waits for the body to
// grow, finds the text's start, then copies its characters into a small
// buffer (a "&#13;" or "&#xD;" read as the carriage return it stands for) and
// gives the sink a buffer at a time.
#include "platform/soap/soap_answer_stream.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/memory/memory.h"
#include "platform/soap/soap_errors.h"

namespace hr {
namespace {

constexpr size_t kNone = std::string_view::npos;
// How services write a carriage return in text; one answer writes it one way.
constexpr std::string_view kCarriageReturns[] = {"&#13;", "&#xD;", "&#xd;"};
constexpr size_t kBufferBytes = 256 * 1024;
constexpr size_t kHeadChars = 4096;            // kept of the text, and of its bytes in the body
constexpr size_t kGiveBackStep = size_t{1} << 20;  // pages are given back this many bytes at a time

// The carriage return written at data[at, stop): its spelling; empty when
// none stands there, or when it is cut short at stop (more may come).
std::string_view CarriageReturnAt(const char* data, size_t at, size_t stop, bool& cut_short) {
  cut_short = false;
  for (const std::string_view spelling : kCarriageReturns) {
    const size_t n = std::min(spelling.size(), stop - at);
    if (std::string_view(data + at, n) != spelling.substr(0, n)) continue;
    if (n == spelling.size()) return spelling;
    cut_short = true;
    return {};
  }
  return {};
}

size_t Find(const char* data, size_t from, size_t to, char c) {
  const void* at = std::memchr(data + from, c, to - from);
  return at ? static_cast<size_t>(static_cast<const char*>(at) - data) : kNone;
}

}  // namespace

struct TSoapAnswerStream::Reader {
  enum class State { kSeeking, kText, kTaken, kDeclined };

  Reader(TSoapTextSink& s, size_t min, bool give_back)
      : sink(s), min_bytes(std::max<size_t>(min, 1)), give_back_pages(give_back) {}

  TSoapTextSink& sink;
  const size_t min_bytes;
  const bool give_back_pages;

  std::mutex mutex;  // guards what follows up to the thread
  std::condition_variable grown;
  const char* data = nullptr;  // the body, once a 2xx answer has been seen
  size_t size = 0;             // of it received
  size_t announced = 0;
  bool ended = false;
  std::thread thread;

  // The thread's own.
  State state = State::kSeeking;
  size_t scanned = 0;         // where the search for the start goes on
  size_t start = kNone;       // after a '>' with no '<' since
  size_t begin = 0, end = 0;  // the text, once found / once whole
  size_t fed = 0;             // handed on up to here
  std::string buffer;
  size_t buffer_end = 0;      // where the body's bytes in buffer end
  size_t written = 0;         // characters the sink was given
  std::string head;           // the first kHeadChars of them
  std::string_view carriage_return;  // as the text writes it
  // Where the sink's characters so far end in the body, at each Write; the
  // sink's remakeable prefix, and the part of it given back.
  std::deque<std::pair<size_t, size_t>> marks;  // (characters, body offset)
  size_t remakeable_chars = 0, remakeable_end = 0;
  size_t given_back_chars = 0, given_back_end = 0;  // 0: nothing given back

  void Run() {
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
      try {
        Take(available, whole);
      } catch (...) {
        state = State::kDeclined;  // the reading of the whole answer meets the same
      }
      if (state == State::kTaken || state == State::kDeclined) return;
      if (whole) {
        state = State::kDeclined;
        return;
      }
    }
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
      begin = fed = buffer_end = start;
      state = State::kText;
      sink.Begin(announced - begin);
      return true;
    }
  }

  void Decline() { state = State::kDeclined; }

  void Feed(size_t available, bool whole) {
    const size_t lt = Find(data, fed, available, '<');
    const size_t stop = lt == kNone ? available : lt;
    if (Find(data, fed, stop, '\0') != kNone || Find(data, fed, stop, '\r') != kNone) return Decline();
    size_t at = fed;
    while (at < stop) {
      const size_t amp = Find(data, at, stop, '&');
      Copy(at, amp == kNone ? stop : amp);
      if (amp == kNone) {
        at = stop;
        break;
      }
      at = amp;
      bool cut_short = false;
      const std::string_view spelling = CarriageReturnAt(data, at, stop, cut_short);
      if (cut_short) break;  // the rest of it is still to come
      if (spelling.empty()) return Decline();
      if (carriage_return.empty()) carriage_return = spelling;
      if (spelling != carriage_return) return Decline();  // put back as it was written, always the same
      buffer += '\r';
      at += spelling.size();
      buffer_end = at;
    }
    fed = at;
    if (lt == kNone && !whole) {
      if (buffer.size() >= kBufferBytes / 2) Flush();
      return;
    }
    if (lt == kNone || at != stop) return Decline();  // no end, or a reference cut short by it
    Flush();
    if (state != State::kText) return;
    end = stop;
    state = sink.End() ? State::kTaken : State::kDeclined;
  }

  void Copy(size_t from, size_t to) {
    if (buffer.empty() && to - from >= kBufferBytes / 2) {
      // A long run without references is handed on where it lies.
      for (size_t n; from < to; from += n) {
        n = std::min(to - from, kBufferBytes);
        Deliver(std::string_view(data + from, n), from + n);
      }
      return;
    }
    while (from < to) {
      const size_t n = std::min(to - from, kBufferBytes - buffer.size());
      buffer.append(data + from, n);
      from += n;
      buffer_end = from;
      if (buffer.size() == kBufferBytes) Flush();
    }
  }

  void Flush() {
    if (!buffer.empty()) Deliver(buffer, buffer_end);
    buffer.clear();
  }

  // Gives the sink chars, which end at raw_end in the body.
  void Deliver(std::string_view chars, size_t raw_end) {
    if (state != State::kText) return;
    if (head.size() < kHeadChars) head.append(chars.substr(0, kHeadChars - head.size()));
    if (!sink.Write(chars)) return Decline();
    written += chars.size();
    buffer_end = raw_end;
    if (give_back_pages) GiveBack();
  }

  // Gives back the pages of what the sink can remake, past the text's first
  // bytes (which the answer's reading still looks at), a step at a time.
  void GiveBack() {
    marks.emplace_back(written, buffer_end);
    const size_t can = sink.Remakeable();
    while (!marks.empty() && marks.front().first <= can) {
      std::tie(remakeable_chars, remakeable_end) = marks.front();
      marks.pop_front();
    }
    const size_t from = given_back_end ? given_back_end : begin + kHeadChars;
    if (remakeable_end < from + kGiveBackStep) return;
    ReleasePages(const_cast<char*>(data) + from, remakeable_end - from);
    given_back_chars = remakeable_chars;
    given_back_end = remakeable_end;
  }
};

TSoapAnswerStream::TSoapAnswerStream(TSoapTextSink& sink, size_t min_bytes, bool give_back_pages)
    : reader_(std::make_unique<Reader>(sink, min_bytes, give_back_pages)) {
  reader_->buffer.reserve(kBufferBytes);
}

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
  if (!r.thread.joinable()) {
    try {
      r.thread = std::thread([&r] { r.Run(); });
    } catch (const std::system_error&) {
      std::lock_guard lock(r.mutex);
      r.ended = true;  // no thread: the text is read once the answer is whole
      return;
    }
  }
  r.grown.notify_one();
}

void TSoapAnswerStream::Ended() noexcept {
  Reader& r = *reader_;
  {
    std::lock_guard lock(r.mutex);
    r.ended = true;
  }
  r.grown.notify_one();
  if (r.thread.joinable()) r.thread.join();
}

bool TSoapAnswerStream::Took(size_t begin, size_t end) const {
  const Reader& r = *reader_;
  return r.state == Reader::State::kTaken && r.begin == begin && r.end == end;
}

bool TSoapAnswerStream::GaveBackPages() const { return reader_->given_back_end != 0; }

const std::string& TSoapAnswerStream::Head() const { return reader_->head; }

void TSoapAnswerStream::PutBack(std::string& body) const {
  const Reader& r = *reader_;
  if (r.given_back_end == 0) return;
  std::string text;
  r.sink.Remake(r.given_back_chars, text);
  // The text as the body held it: its carriage returns were references.
  size_t at = r.begin;
  const auto put = [&](std::string_view bytes) {
    if (bytes.size() > r.given_back_end - at) throw ESOAPError("the received text cannot be made again");
    std::memcpy(body.data() + at, bytes.data(), bytes.size());
    at += bytes.size();
  };
  for (size_t from = 0; from < text.size();) {
    const size_t cr = std::min(text.find('\r', from), text.size());
    put(std::string_view(text).substr(from, cr - from));
    if (cr < text.size()) put(r.carriage_return);
    from = cr + 1;
  }
  if (text.size() != r.given_back_chars || at != r.given_back_end)
    throw ESOAPError("the received text cannot be made again");
}

}  // namespace hr
