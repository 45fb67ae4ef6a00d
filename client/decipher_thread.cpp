#include "client/decipher_thread.h"

namespace hr {
namespace {

// Pieces (the stream's, of up to 256 kB) pushed and not yet deciphered: enough
// that the decipher never waits for the stream's thread, which only finds the
// text's end in them, and few, as the received text they lie in is held until
// they are deciphered.
constexpr size_t kInFlight = 3;

}  // namespace

TDecipherThread::TDecipherThread(TCrackDecipher& decipher, packet::PacketStream& packet)
    : decipher_(decipher), packet_(packet), thread_([this] { Run(); }) {}

TDecipherThread::~TDecipherThread() { Drain(); }

void TDecipherThread::Push(std::string_view hex) {
  {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return in_flight_ < kInFlight; });
    ++in_flight_;
    queue_.push_back(hex);
  }
  queued_.notify_one();
}

bool TDecipherThread::Drain() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  queued_.notify_one();
  if (thread_.joinable()) thread_.join();
  return !failed_;
}

void TDecipherThread::Run() {
  for (;;) {
    std::string_view hex;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [&] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;
      hex = queue_.front();
      queue_.pop_front();
    }
    try {
      if (!failed_) {
        decipher_.Append(hex, packet_.Buffer());
        packet_.Grew();
        // Counted only once in the packet: the pages of the text counted
        // may be given back and made again from it.
        deciphered_.fetch_add(hex.size(), std::memory_order_release);
      }
    } catch (...) {
      failed_ = true;  // what follows is not deciphered; Drain says so
    }
    {
      std::lock_guard lock(mutex_);
      --in_flight_;
    }
    freed_.notify_one();
  }
}

}  // namespace hr
