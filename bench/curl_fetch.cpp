/*
 * Posts one SOAP request through a kept libcurl handle and gathers the answer in a string. While
 * curl_easy_perform runs, libcurl calls Header for the header lines and Append for the pieces of
 * the body, both working on answer_. Post returns a reference to that string, so the text holds
 * only until the next Post or Release.
 */
#include "bench/curl_fetch.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "platform/memory/memory.h"

namespace hr::bench {

namespace {

size_t Append(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  // Any other count would make libcurl abort the transfer.
  return size * n;
}

// Room for the whole answer as soon as its length is known, with the advice
// for large buffers: what the client's own transport does, so the floor's
// receive costs no more than the client's.
size_t Header(char* data, size_t size, size_t n, void* user) {
  constexpr std::string_view kLength = "content-length:";
  const std::string_view line(data, size * n);
  if (line.size() > kLength.size()) {
    std::string name(line.substr(0, kLength.size()));
    // Header names are case-insensitive, so the name is lowered before it is compared.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == kLength) {
      // The line has no terminating null, hence the copy. strtoull skips the space and stops at
      // the line end: "Content-Length: 1048576" gives 1048576.
      const size_t length = std::strtoull(std::string(line.substr(kLength.size())).c_str(), nullptr, 10);
      ReserveLarge(*static_cast<std::string*>(user), length);
    }
  }
  return size * n;
}

}  // namespace

CurlFetch::CurlFetch() : easy_(curl_easy_init()) {
  if (!easy_) throw std::runtime_error("curl_easy_init failed");
}

CurlFetch::~CurlFetch() {
  curl_slist_free_all(headers_);
  curl_easy_cleanup(easy_);
}

const std::string& CurlFetch::Post(const std::string& url, const std::string& soap_action,
                                   const std::string& body) {
  // The list is rebuilt only when the action changes; the null test covers a first call with an
  // empty action.
  if (soap_action != action_ || !headers_) {
    curl_slist_free_all(headers_);
    headers_ = nullptr;
    // "Expect:" without a value stops libcurl from sending its own Expect header, which can hold a
    // larger body back until the server replies.
    for (std::string h : {std::string("Content-Type: text/xml; charset=utf-8"),
                          "SOAPAction: \"" + soap_action + "\"", std::string("User-Agent: Borland SOAP 1.2"),
                          std::string("Expect:")})
      headers_ = curl_slist_append(headers_, h.c_str());
    action_ = soap_action;
  }
  Release();  // a fresh buffer, as a client reading a new answer has
  curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
  // libcurl keeps only the pointer, so body must stay alive until the transfer ends.
  curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &answer_);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Header);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, &answer_);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  const CURLcode rc = curl_easy_perform(easy_);
  if (rc != CURLE_OK) throw std::runtime_error(std::string("curl: ") + curl_easy_strerror(rc));
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  // An error status still counts as a completed transfer for libcurl, so it needs its own test.
  if (status != 200) throw std::runtime_error("HTTP status " + std::to_string(status));
  return answer_;
}

}  // namespace hr::bench
