#include "client/decipher_thread.h"

#include <utility>

namespace hr {
namespace {

// Pieces in flight at once: a few of the stream's (of up to 256 kB), so that
// neither thread waits for the other while both keep up.
constexpr size_t kBuffers = 8;

}  // namespace

TDecipherThread::TDecipherThread(TCrackDecipher& decipher, packet::PacketStream& packet)
    : decipher_(decipher), packet_(packet), thread_([this] { Run(); }) {}

TDecipherThread::~TDecipherThread() { Drain(); }

void TDecipherThread::Push(std::string_view hex) {
  std::string buffer;
  {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !spare_.empty() || buffers_ < kBuffers; });
    if (spare_.empty()) {
      ++buffers_;
    } else {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  buffer.assign(hex);
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(buffer));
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
    std::string hex;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [&] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;
      hex = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      if (!failed_) decipher_.Append(hex, packet_.Buffer());
      packet_.Grew();
    } catch (...) {
      failed_ = true;  // what follows is not deciphered; Drain says so
    }
    {
      std::lock_guard lock(mutex_);
      spare_.push_back(std::move(hex));
    }
    freed_.notify_one();
  }
}

}  // namespace hr
