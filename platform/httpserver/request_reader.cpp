#include "platform/httpserver/request_reader.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace hr {

namespace http = boost::beast::http;

struct RequestReader::Parser {
  http::request_parser<http::string_body> parser;
};

RequestReader::RequestReader(const HttpServerLimits& limits) : limits_(limits) { Restart(); }

RequestReader::~RequestReader() = default;

void RequestReader::Restart() {
  parser_ = std::make_unique<Parser>();
  auto& p = parser_->parser;
  p.header_limit(static_cast<std::uint32_t>(std::min<size_t>(limits_.max_head_bytes, UINT32_MAX)));
  p.body_limit(limits_.max_body_bytes);
  p.eager(true);
  begun_ = continue_asked_ = continue_taken_ = false;
  refusal_ = 0;
}

// The parser takes a line, or a chunked body's last chunk with its trailer,
// only once it is whole, and it is shown at most a head's bound of bytes at a
// time (a head only once it has ended or fills that view): what it cannot
// take from a full view is refused. So a request is read
// the same however its bytes arrive (the view is the same once it is full),
// and what waits unread never passes the bound.
RequestReader::State RequestReader::Feed(std::string& in) {
  if (refusal_) return State::kRefused;
  auto& p = parser_->parser;
  const size_t view_bytes = std::max<size_t>(limits_.max_head_bytes, 1);
  size_t taken = 0;
  const auto done = [&](State state) {
    in.erase(0, taken);
    return state;
  };
  while (taken < in.size()) {
    begun_ = true;
    const bool head_was_done = p.is_header_done();
    boost::system::error_code error;
    const size_t view = std::min(in.size() - taken, view_bytes);
    // A head goes to the parser whole or as a full view: it counts the bound
    // against the pieces it was shown, which would refuse some heads in pieces
    // that it takes in one.
    if (!p.is_header_done() && view < view_bytes &&
        std::string_view(in.data() + taken, view).find("\r\n\r\n") == std::string_view::npos)
      break;
    const size_t used = p.put(boost::asio::buffer(in.data() + taken, view), error);
    taken += used;
    // Counted once the head is in, and again at the end for a chunked
    // body's trailer lines, which join the head's.
    const auto too_many_lines = [&] {
      const auto& head = p.get();
      return static_cast<size_t>(std::distance(head.begin(), head.end())) > limits_.max_head_lines;
    };
    if (!head_was_done && p.is_header_done()) {
      const auto& head = p.get();
      if (too_many_lines()) {
        refusal_ = 431;
        return done(State::kRefused);
      }
      const auto expect = head.find(http::field::expect);
      continue_asked_ = expect != head.end() && expect->value().size() == 12 &&
                        strncasecmp(expect->value().data(), "100-continue", 12) == 0;
    }
    if (error == http::error::need_more) {
      if (used != 0) continue;
      if (view == view_bytes) {
        refusal_ = p.is_header_done() ? 400 : 431;
        return done(State::kRefused);
      }
      break;
    }
    if (error) {
      refusal_ = error == http::error::body_limit ? 413 : error == http::error::header_limit ? 431 : 400;
      return done(State::kRefused);
    }
    if (p.is_done()) {
      if (!too_many_lines()) return done(State::kWhole);
      refusal_ = 431;
      return done(State::kRefused);
    }
  }
  return done(begun_ ? State::kPartial : State::kEmpty);
}

bool RequestReader::TakeContinue() {
  if (!continue_asked_ || continue_taken_ || parser_->parser.is_done()) return false;
  continue_taken_ = true;
  return true;
}

RequestReader::Whole RequestReader::Take(const std::string& remote) {
  http::request<http::string_body> message = parser_->parser.release();
  Whole whole;
  whole.request.method = std::string(message.method_string());
  whole.request.target = std::string(message.target());
  whole.request.remote = remote;
  for (const auto& field : message) {
    whole.request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  whole.request.body = std::move(message.body());
  whole.keep_alive = message.keep_alive();
  whole.http10 = message.version() < 11;
  Restart();
  return whole;
}

}  // namespace hr
