// A data packet read while its bytes still arrive, so that most of its rows
// are read about when its last byte is.
//
//   PacketStream stream;                 // on the consumer's side
//   stream.Begin(most_bytes);            // then, on the producer's thread:
//   stream.Buffer().append(bytes);       //   as often as bytes come,
//   stream.Grew();                       //   each time followed by Grew
//   Packet packet = stream.Finish();     // once every byte is there
//
// A thread of the stream's own waits for the bytes to grow, reads the
// packet's head once ROWDATA's start tag is there, then hands the rows of
// each whole segment that has arrived to the worker pool: its rows are counted
// first and read straight into their rows of the packet's columns, made once
// at an estimate of the rows (a segment past the estimate reads into columns
// of its own). Finish checks the packet's frame as LoadPacket does, reads the
// rows that are left and cuts the columns to the rows read. The streamed reading is used only for a packet that LoadPacket
// reads in pieces, as plain rows, and whose head says it is UTF-8 (or says
// nothing, or utf8 is given): on anything else, and on any row it cannot
// take, every byte the readers changed is put back and LoadPacket reads the
// bytes, so that Finish gives exactly what LoadPacket gives, or raises
// exactly what it raises.
//
// The row readers write NULs into the buffer in place: a producer that reads
// back what it appended must Stop first.
//
// The bytes may also lie in a buffer the producer owns, written from its
// front (Begin(bytes, room), Grew(size)); Finish then takes the string whose
// front that is as the packet's buffer, without a copy.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/dataset/packet.h"

namespace hr::packet {

class PacketStream {
 public:
  // utf8 and options as LoadPacket takes them. With in_grew, no thread is
  // started and Grew itself reads what has arrived, on the producer's thread:
  // for tests, which see every piece read as it comes.
  explicit PacketStream(bool utf8 = false, const LoadOptions& options = {}, bool in_grew = false);
  // Waits for the stream's readers.
  ~PacketStream();
  PacketStream(const PacketStream&) = delete;
  PacketStream& operator=(const PacketStream&) = delete;

  // Reserves room for most_bytes in Buffer(), which never moves afterwards,
  // and starts the stream's thread. Without Begin, nothing is read before
  // Finish.
  void Begin(size_t most_bytes);
  // The same over bytes the producer writes, from their front, room of them
  // at most, which never move while the stream reads them: Buffer() stays
  // empty, and the producer shows what it wrote with Grew(size).
  void Begin(char* bytes, size_t room);
  // The packet's bytes so far. The producer only appends to it, within the
  // room Begin reserved.
  std::string& Buffer();
  // On the producer's thread, after appending: the readers may look at what
  // has arrived. Does not wait for them and never throws.
  void Grew() noexcept;
  // The same for bytes handed to Begin: the first size of them are there.
  void Grew(size_t size) noexcept;
  // Waits until the readers have taken what has arrived so far, for tests
  // that see each piece read before the next one comes.
  void Settle();
  // Waits for the readers, puts back every byte they changed (Buffer(), or
  // the bytes handed to Begin, are again what was written) and reads nothing
  // more: Finish then loads the
  // bytes as LoadPacket does.
  void Stop();
  // Every byte is there (the producer has stopped): the packet, as
  // LoadPacket(Buffer(), utf8, options) gives it. Raises what that raises.
  Packet Finish();
  // The same for bytes handed to Begin: bytes is the string they lie in, from
  // its front, as long as the packet. Where it is not (its data is elsewhere),
  // the readers' changes are left where they are and bytes is loaded as it is.
  Packet Finish(std::string&& bytes);

 private:
  struct Reading;
  std::unique_ptr<Reading> reading_;
};

}  // namespace hr::packet
