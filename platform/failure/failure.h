// The base of every failure the system raises: an exception carrying a message
// text. Where the system speaks of "the failure's message text", it is Message().
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "platform/text/text.h"

namespace hr {

class Exception : public std::exception {
 public:
  explicit Exception(String message);
  // Message given as UTF-8 text.
  explicit Exception(std::string_view utf8_message);

  const String& Message() const noexcept { return message_; }
  // The message as UTF-8.
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  String message_;
  std::string utf8_;
};

// A value that cannot be converted (a null variant to text, say).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be read or written; reason is the system's own text for
// it, where the system gave one ("No space left on device").
class EFileError : public Exception {
 public:
  using Exception::Exception;
  EFileError(String message, String reason) : Exception(std::move(message)), reason_(std::move(reason)) {}

  const String& Reason() const noexcept { return reason_; }

 private:
  String reason_;
};

// The message text of any exception: Message() of ours, what() of others.
String MessageOf(const std::exception& e);

}  // namespace hr
