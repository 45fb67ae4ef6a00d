/*
 * Constructors that hand the message up to EOleError and keep the HRESULT beside it; given only a
 * code, the message is looked up with HResultMessage.
 */
#include "platform/com/com_error.h"

namespace hr {

EOleSysError::EOleSysError(HRESULT code) : EOleError(HResultMessage(code)), code_(code) {}

EOleSysError::EOleSysError(String message, HRESULT code)
    : EOleError(std::move(message)), code_(code) {}

EOleException::EOleException(String message, HRESULT code, String source, String help_file,
                             int32_t help_context)
    : EOleSysError(std::move(message), code),
      source_(std::move(source)),
      help_file_(std::move(help_file)),
      help_context_(help_context) {}

}  // namespace hr
