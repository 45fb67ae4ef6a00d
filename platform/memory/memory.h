// Large buffers: the answers, packets and columns of a big query run to tens
// or hundreds of megabytes, each written once from one end to the other. The
// system backs fresh memory page by page as it is first touched, and for
// buffers that size those first touches cost more than the work done in
// them. Where the system has large pages, these calls ask for them.
#pragma once

#include <cstddef>
#include <string>

namespace hr {

// Buffers from this size on are worth the advice; smaller ones are left alone.
inline constexpr size_t kLargeBufferBytes = size_t{4} << 20;

// A hint that [data, data + bytes), not yet touched, is written soon and in
// whole: back it with large pages where the system can. Does nothing for a
// small range or where the system has no such pages; never fails.
void AdviseLargeBuffer(void* data, size_t bytes);

// The content of [data, data + bytes) is no longer needed: the system may
// take back the pages wholly inside it, which read as zeros afterwards (each
// is backed again when next touched). Where the system cannot take back part
// of a heap block, nothing happens and the content stays. Never fails.
void ReleasePages(void* data, size_t bytes);

// Makes room for bytes more in text (as reserve does, so the content stays)
// and gives the advice for the room: the way to grow a string that is about to
// be filled with a large amount of data.
void ReserveLarge(std::string& text, size_t bytes);

}  // namespace hr
