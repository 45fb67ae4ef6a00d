// How the client keeps the cause of a failed call (TCallFailure): the failure
// sorted by the layer that saw it, and what a broken answer looked like.
#pragma once

#include <exception>
#include <string_view>

#include "client/hr_web_service_client.h"

namespace hr {

// A failed call's exception as the kind of failure it is, with its message.
TCallFailure FailureOf(const std::exception& e);

// For an answer that could not be loaded: the hint its shape gives against
// what the client's answer flags expected, or kNoHint. Only the answer's first
// bytes are looked at.
TCallFailure::Hint AnswerHint(const THRWebServiceClient& client, std::string_view answer);

}  // namespace hr
