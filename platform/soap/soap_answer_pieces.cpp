// The long text of an answer read on several threads: first searched for
// anything that would make it more than one text, then cut into pieces, each
// read in place as the character data it is (markup/escaped_text.h), as the
// parser reads it. The pieces' texts, never longer than their bytes, are
// moved together as they come.
#include "platform/soap/soap_answer_pieces.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/markup/escaped_text.h"
#include "platform/parallel/parallel.h"
#include "platform/soap/soap_errors.h"

namespace hr::soap_pieces {
namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr size_t kReach = 4096;    // how far past its size a piece looks for a byte to end on
constexpr size_t kLookBack = 256;  // how far back a piece's end looks for an open reference
constexpr size_t kNear = 64;       // how far before a tag the tag before it is looked for first

unsigned ThreadsFor(size_t items, const TSoapAnswerOptions& options) {
  return static_cast<unsigned>(std::clamp<size_t>(items, 1, ThreadsToUse(options.threads)));
}

// Runs work on threads workers, each taking the next part until none is left.
template <class Work>
void OnWorkers(unsigned threads, const Work& work) {
  RunOnThreads(threads, [&work](size_t) { work(); });
}

// What the text holds, read a block at a time on several threads.
struct TextScan {
  bool one_text;           // no '<' or null in it, either of which would make it something else
  size_t first_ampersand;  // or kNone: where a reference may be open
};

TextScan Scan(std::string_view body, TextSpan span, size_t block_bytes, unsigned threads) {
  const size_t blocks = (span.end - span.begin + block_bytes - 1) / block_bytes;
  std::vector<size_t> ampersands(blocks, kNone);
  std::atomic<bool> other{false};
  std::atomic<size_t> next{0};
  OnWorkers(threads, [&] {
    for (size_t i; !other.load(std::memory_order_relaxed) &&
                   (i = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
      const size_t begin = span.begin + i * block_bytes;
      const size_t size = std::min(block_bytes, span.end - begin);
      const char* const block = body.data() + begin;
      if (std::memchr(block, '<', size) || std::memchr(block, '\0', size)) other = true;
      if (const void* found = std::memchr(block, '&', size))
        ampersands[i] = begin + static_cast<size_t>(static_cast<const char*>(found) - block);
    }
  });
  const auto first = std::find_if(ampersands.begin(), ampersands.end(), [](size_t a) { return a != kNone; });
  return {!other, first == ampersands.end() ? kNone : *first};
}

// A piece is read on its own, so no reference and no CR LF may be split
// between two: every piece but the last ends on a byte that reads as itself
// whatever follows, not '&' or CR, not a letter, digit, '#' or ';' of an open
// reference.
class Cutter {
 public:
  Cutter(std::string_view body, TextSpan span, size_t first_ampersand)
      : body_(body), span_(span), first_ampersand_(first_ampersand) {}

  // One past the byte a piece starting at `at` ends on, about piece_bytes
  // on; 0 when there is none within reach. Another piece always follows.
  size_t EndOf(size_t at, size_t piece_bytes) const {
    const size_t from = at + piece_bytes - 1;
    const size_t to = std::min(from + kReach, span_.end - 1);
    if (from >= to) return 0;
    bool open = OpenAt(from);  // a '&' before, and only letters, digits and '#' since
    for (size_t i = from; i < to; ++i) {
      if (Ends(i, open)) return i + 1;
      if (body_[i] == '&') open = true;
      else if (!markup::kInReference[static_cast<uint8_t>(body_[i])]) open = false;
    }
    return 0;
  }

 private:
  bool Ends(size_t i, bool open) const {
    const char c = body_[i];
    if (c == '&' || c == '\r') return false;
    if (markup::kInReference[static_cast<uint8_t>(c)] || c == ';') return !open;
    return true;
  }

  bool OpenAt(size_t at) const {
    const size_t stop = at - std::min(at - span_.begin, kLookBack);
    for (size_t i = at; i > stop; --i) {
      const char c = body_[i - 1];
      if (!markup::kInReference[static_cast<uint8_t>(c)]) return c == '&';
    }
    // Letters and digits as far as looked (hexadecimal text, say): open if
    // the text has a '&' before.
    return stop != span_.begin && first_ampersand_ < at;
  }

  std::string_view body_;
  TextSpan span_;
  size_t first_ampersand_;
};

std::vector<TextPiece> Cut(std::string& body, TextSpan span, size_t piece_bytes, size_t first_ampersand) {
  std::vector<TextPiece> pieces;
  pieces.reserve((span.end - span.begin) / piece_bytes + 1);
  const Cutter cutter(body, span, first_ampersand);
  size_t at = span.begin;
  for (size_t end; (end = cutter.EndOf(at, piece_bytes)) != 0; at = end) pieces.push_back({at, end});
  // The last piece ends at the '<' after the text, which ends a reference or
  // a CR LF left open there as the parse of the whole answer would.
  pieces.push_back({at, span.end});
  return pieces;
}

// Reads every piece and moves its text to its place, the texts one after the
// other from `to` on, each thread taking the next piece when done. A text is
// moved as soon as those before it are in place (by the thread that finds it
// so), while it is likely still in a cache and while the pieces after it are
// read: a text never reaches past its own piece.
class Reader {
 public:
  Reader(char* body, std::vector<TextPiece>& pieces, size_t to) : body_(body), pieces_(pieces), length_(to) {}

  // The length of the texts moved together.
  size_t Run(unsigned threads) {
    OnWorkers(threads, [this] { Work(); });
    return length_;
  }

 private:
  void Work() {
    for (size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < pieces_.size();) {
      TextPiece& piece = pieces_[i];
      piece.length = markup::ReadText(body_ + piece.begin, piece.end - piece.begin);
      Done(piece);
    }
  }

  void Done(TextPiece& piece) {
    std::unique_lock lock(mutex_);
    piece.done = true;
    if (moving_) return;  // the thread moving texts will find this one too
    moving_ = true;
    while (placed_ < pieces_.size() && pieces_[placed_].done) {
      const TextPiece& next = pieces_[placed_];
      const size_t to = length_;
      lock.unlock();
      std::memmove(body_ + to, body_ + next.begin, next.length);
      lock.lock();
      length_ += next.length;
      ++placed_;
    }
    moving_ = false;
  }

  char* const body_;
  std::vector<TextPiece>& pieces_;
  std::atomic<size_t> next_{0};
  std::mutex mutex_;   // guards what follows and the pieces' done
  size_t placed_ = 0;  // pieces whose text is in place
  size_t length_;      // where the texts in place end
  bool moving_ = false;
};

}  // namespace

[[noreturn]] void RaiseNotWellFormed(std::string_view what, size_t offset) {
  throw ESOAPError("the answer is not well-formed XML (" + std::string(what) + " at byte " + std::to_string(offset) +
                   ")");
}

size_t LastTextEnd(std::string_view body, size_t lowest, size_t min_bytes) {
  min_bytes = std::max<size_t>(min_bytes, 1);
  size_t end = body.rfind('<');
  while (end != kNone && end > lowest) {
    // The tags after the text lie close together: look near first.
    const size_t near = std::min(min_bytes, kNear);
    const size_t close = body.substr(end - near, near).rfind('<');
    if (close != kNone) end = end - near + close;
    else if (near < min_bytes && std::memchr(body.data() + end - min_bytes, '<', min_bytes - near))
      end = body.rfind('<', end - near);
    else break;
  }
  return end;
}

std::optional<TextSpan> FindLongText(std::string_view body, size_t min_bytes) {
  min_bytes = std::max<size_t>(min_bytes, 1);
  const char* const data = body.data();
  // The text starts after the first '>' that min_bytes without a '<' follow,
  size_t begin = kNone;
  for (size_t at = 0; begin == kNone;) {
    const void* gt = std::memchr(data + at, '>', body.size() - at);
    if (!gt) return std::nullopt;
    const size_t after = static_cast<size_t>(static_cast<const char*>(gt) - data) + 1;
    if (body.size() - after < min_bytes) return std::nullopt;
    const void* lt = std::memchr(data + after, '<', min_bytes);
    if (lt) at = static_cast<size_t>(static_cast<const char*>(lt) - data) + 1;
    else begin = after;
  }
  // and ends at the last '<' that as many without a '<' precede (the first
  // min_bytes after begin hold none).
  const size_t end = LastTextEnd(body, begin + min_bytes, min_bytes);
  if (end == kNone || end < begin + min_bytes) return std::nullopt;
  const std::string_view text = body.substr(begin, end - begin);
  if (text.find_first_not_of(" \t\r\n") == text.npos) return std::nullopt;
  return TextSpan{begin, end};
}

std::optional<size_t> ReadLongText(std::string& body, TextSpan span, const TSoapAnswerOptions& options) {
  const size_t piece_bytes = std::max<size_t>(options.piece_bytes, 1);
  const unsigned threads = ThreadsFor((span.end - span.begin) / piece_bytes + 1, options);
  const TextScan scan = Scan(body, span, piece_bytes, threads);
  if (!scan.one_text) return std::nullopt;
  std::vector<TextPiece> pieces = Cut(body, span, piece_bytes, scan.first_ampersand);
  return ReadPieces(body.data(), pieces, 0, ThreadsFor(pieces.size(), options));
}

size_t ReadPieces(char* body, std::vector<TextPiece>& pieces, size_t to, unsigned threads) {
  return Reader(body, pieces, to).Run(threads);
}

}  // namespace hr::soap_pieces
