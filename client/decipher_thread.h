// The decipher of a ciphered answer on a thread of its own, so that the
// answer stream's thread goes on finding and checking the text meanwhile:
// the decipher chain is serial, and on one thread with the rest of the
// stream's work it is what the whole answer waits for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

  // The text's next characters, copied: waits while the pieces before fill
  // every buffer there is.
  void Push(std::string_view hex);
  // Waits until everything pushed is deciphered, and ends the thread: false
  // when a piece could not be deciphered (the packet is not whole).
  bool Drain();

 private:
  void Run();

  TCrackDecipher& decipher_;
  packet::PacketStream& packet_;
  std::mutex mutex_;  // guards what follows up to the thread
  std::condition_variable queued_, freed_;
  std::deque<std::string> queue_;   // in order
  std::vector<std::string> spare_;  // deciphered, kept for their room
  size_t buffers_ = 0;              // queued, being deciphered or spare
  bool closing_ = false;
  bool failed_ = false;
  std::thread thread_;
};

}  // namespace hr
