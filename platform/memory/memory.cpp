/*
 * Reserves string room and advises only the unwritten tail.
 */
#include "platform/memory/memory.h"

namespace hr {

void ReserveLarge(std::string& text, size_t bytes) {
  const size_t used = text.size();
  if (text.capacity() - used >= bytes) return;
  text.reserve(used + bytes);
  // data() is read after reserve, which may move the text.
  AdviseLargeBuffer(text.data() + used, text.capacity() - used);
}

}  // namespace hr
