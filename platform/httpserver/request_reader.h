// Requests read from bytes as they arrive, one at a time, within the server's
// bounds (the part of the event-driven server that reads outside input).
#pragma once

#include <memory>
#include <string>

#include "platform/httpserver/http_server.h"

namespace hr {

class RequestReader {
 public:
  explicit RequestReader(const HttpServerLimits& limits);
  ~RequestReader();
  RequestReader(const RequestReader&) = delete;
  RequestReader& operator=(const RequestReader&) = delete;

  enum class State {
    kEmpty,    // nothing of a request yet
    kPartial,  // a request begun, more bytes wanted
    kWhole,    // a whole request: Take it
    kRefused,  // the request cannot be served: refusal() says why
  };
  // Takes from the front of in what belongs to the current request; bytes of
  // a following request stay there.
  State Feed(std::string& in);
  // True once, when the head of a request that waits for "100 Continue" is in
  // and its body is not.
  bool TakeContinue();
  // kRefused: 400 (not HTTP), 413 (body too large), 431 (head too large or
  // too many lines).
  int refusal() const { return refusal_; }

  struct Whole {
    ServedRequest request;
    bool keep_alive = true;
    bool http10 = false;
  };
  // After kWhole: the request; the reader then waits for the next one.
  Whole Take(const std::string& remote);

 private:
  struct Parser;
  void Restart();

  const HttpServerLimits limits_;
  std::unique_ptr<Parser> parser_;
  bool begun_ = false, continue_asked_ = false, continue_taken_ = false;
  int refusal_ = 0;
};

}  // namespace hr
