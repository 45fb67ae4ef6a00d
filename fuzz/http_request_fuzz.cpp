// The service's HTTP server reads requests from bytes as they arrive: read in
// pieces of any sizes, the bytes must give the same requests as read in one,
// within the bounds, and nothing may escape. (Where the bytes go wrong, the
// parser may see it sooner or later in pieces than in one buffer, so a
// malformed request may be refused in one reading and still wait for more,
// until the request deadline, in the other; that is not compared.)
//
// Input: one byte choosing the piece size, then the bytes sent.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/httpserver/request_reader.h"

namespace {

struct Outcome {
  std::vector<std::string> requests;  // method, target, headers and body of each
  int refusal = 0;
  bool waiting = false;  // the bytes end inside a request
};

hr::HttpServerLimits Limits() {
  hr::HttpServerLimits limits;
  limits.max_head_bytes = 2048;
  limits.max_head_lines = 16;
  limits.max_body_bytes = 4096;
  return limits;
}

Outcome Read(std::string_view bytes, size_t piece) {
  const hr::HttpServerLimits limits = Limits();
  hr::RequestReader reader(limits);
  Outcome outcome;
  std::string in;
  while (!bytes.empty() || !in.empty()) {
    const size_t n = std::min(piece, bytes.size());
    in.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    const size_t before = in.size();
    const hr::RequestReader::State state = reader.Feed(in);
    if (state == hr::RequestReader::State::kRefused) {
      outcome.refusal = reader.refusal();
      break;
    }
    if (state == hr::RequestReader::State::kWhole) {
      hr::RequestReader::Whole whole = reader.Take("127.0.0.1");
      HR_FUZZ_CHECK(whole.request.body.size() <= limits.max_body_bytes);
      HR_FUZZ_CHECK(whole.request.headers.size() <= limits.max_head_lines);
      std::string text = whole.request.method + " " + whole.request.target + "\n";
      for (const auto& [name, value] : whole.request.headers) text += name + ": " + value + "\n";
      outcome.requests.push_back(text + "\n" + whole.request.body);
      continue;
    }
    // Nothing taken and nothing more to come: the rest is an unfinished request.
    if (bytes.empty() && in.size() == before) {
      outcome.waiting = true;
      break;
    }
    // What waits unread is at most a head, or a chunk's size line within
    // the body's bound.
    HR_FUZZ_CHECK(in.size() <= limits.max_head_bytes + limits.max_body_bytes + piece);
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hr::fuzz::FuzzInput input(data, size);
  const size_t piece = 1 + input.Byte() % 64;
  const std::string_view bytes = input.Rest();
  const Outcome whole = Read(bytes, bytes.size() + 1);
  const Outcome pieces = Read(bytes, piece);
  HR_FUZZ_CHECK(whole.requests == pieces.requests);
  return 0;
}
