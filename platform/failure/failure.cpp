/*
 * Keeps each message both as String and as UTF-8, so what() can hand out a pointer without
 * converting anything.
 */
#include "platform/failure/failure.h"

namespace hr {

Exception::Exception(String message) : message_(std::move(message)), utf8_(ToUtf8(message_)) {}

Exception::Exception(std::string_view utf8_message)
    : message_(FromUtf8(utf8_message)), utf8_(utf8_message) {}

String MessageOf(const std::exception& e) {
  if (auto* ours = dynamic_cast<const Exception*>(&e)) return ours->Message();
  return FromUtf8(e.what());
}

}  // namespace hr
