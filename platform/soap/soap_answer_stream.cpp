// The long text handed on as it arrives: one thread waits for the body to
// grow, finds the text's start, then copies its characters into a small
// buffer (a "&#13;" read as the carriage return it stands for) and gives the
// sink a buffer at a time.
#include "platform/soap/soap_answer_stream.h"

#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace hr {
namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr std::string_view kCarriageReturn = "&#13;";
constexpr size_t kBufferBytes = 256 * 1024;

size_t Find(const char* data, size_t from, size_t to, char c) {
  const void* at = std::memchr(data + from, c, to - from);
  return at ? static_cast<size_t>(static_cast<const char*>(at) - data) : kNone;
}

}  // namespace

struct TSoapAnswerStream::Reader {
  enum class State { kSeeking, kText, kTaken, kDeclined };

  Reader(TSoapTextSink& s, size_t min) : sink(s), min_bytes(std::max<size_t>(min, 1)) {}

  TSoapTextSink& sink;
  const size_t min_bytes;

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
      begin = fed = start;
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
      if (stop - at < kCarriageReturn.size()) break;  // the rest of it is still to come
      if (std::string_view(data + at, kCarriageReturn.size()) != kCarriageReturn) return Decline();
      buffer += '\r';
      at += kCarriageReturn.size();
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
    while (from < to) {
      const size_t n = std::min(to - from, kBufferBytes - buffer.size());
      buffer.append(data + from, n);
      from += n;
      if (buffer.size() == kBufferBytes) Flush();
    }
  }

  void Flush() {
    if (state == State::kText && !buffer.empty() && !sink.Write(buffer)) Decline();
    buffer.clear();
  }
};

TSoapAnswerStream::TSoapAnswerStream(TSoapTextSink& sink, size_t min_bytes)
    : reader_(std::make_unique<Reader>(sink, min_bytes)) {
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

}  // namespace hr
