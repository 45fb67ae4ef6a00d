// The decipher of a ciphered answer on a thread of its own, so that the
// answer stream's thread goes on finding and checking the text meanwhile:
// the decipher chain is serial, and on one thread with the rest of the
// stream's work it is what the whole answer waits for.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

#include "cipher/crack.h"
#include "platform/dataset/packet_stream.h"

namespace hr {

class TDecipherThread {
 public:
  // Deciphers with decipher into packet (appended, then Grew), both of
  // which must outlive this. Raises std::system_error when no thread starts.
  TDecipherThread(TCrackDecipher& decipher, packet::PacketStream& packet);
  // Drains.
  ~TDecipherThread();
  TDecipherThread(const TDecipherThread&) = delete;
  TDecipherThread& operator=(const TDecipherThread&) = delete;

  // The text's next characters, not copied: they must stay where they are
  // until Deciphered counts them. Waits while a few pieces before are still
  // to be deciphered.
  void Push(std::string_view hex);
  // How many of the characters pushed have been deciphered, in order.
  size_t Deciphered() const { return deciphered_.load(std::memory_order_acquire); }
  // Waits until everything pushed is deciphered, and ends the thread: false
  // when a piece could not be deciphered (the packet is not whole).
  bool Drain();

 private:
  void Run();

  TCrackDecipher& decipher_;
  packet::PacketStream& packet_;
  std::mutex mutex_;  // guards what follows up to the thread
  std::condition_variable queued_, freed_;
  std::deque<std::string_view> queue_;  // in order
  size_t in_flight_ = 0;                // pieces queued or being deciphered
  bool closing_ = false;
  bool failed_ = false;
  std::atomic<size_t> deciphered_{0};
  std::thread thread_;
};

}  // namespace hr
