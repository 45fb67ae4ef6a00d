#include "platform/httpserver/request_reader.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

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

RequestReader::State RequestReader::Feed(std::string& in) {
  if (refusal_) return State::kRefused;
  auto& p = parser_->parser;
  while (!in.empty()) {
    begun_ = true;
    const bool head_was_done = p.is_header_done();
    boost::system::error_code error;
    const size_t used = p.put(boost::asio::buffer(in.data(), in.size()), error);
    in.erase(0, used);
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
        return State::kRefused;
      }
      const auto expect = head.find(http::field::expect);
      continue_asked_ = expect != head.end() && expect->value().size() == 12 &&
                        strncasecmp(expect->value().data(), "100-continue", 12) == 0;
    }
    if (error == http::error::need_more) {
      if (used != 0) continue;
      // The parser takes a line, or a chunked body's last chunk with its
      // trailer, only once it is whole. What waits for that is held to the
      // head's bound: a longer one would hold the connection's buffer full
      // and its worker spinning until the deadline.
      if (in.size() > limits_.max_head_bytes) {
        refusal_ = p.is_header_done() ? 400 : 431;
        return State::kRefused;
      }
      break;
    }
    if (error) {
      refusal_ = error == http::error::body_limit ? 413 : error == http::error::header_limit ? 431 : 400;
      return State::kRefused;
    }
    if (p.is_done()) {
      if (!too_many_lines()) return State::kWhole;
      refusal_ = 431;
      return State::kRefused;
    }
  }
  return begun_ ? State::kPartial : State::kEmpty;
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
