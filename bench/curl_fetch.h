// The floor of every transfer: one HTTP request sent with libcurl and its
// answer read into memory, nothing else. The handle is kept, so calls share a
// keep-alive connection as the client's transport does.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

namespace hr::bench {

class CurlFetch {
 public:
  CurlFetch();
  ~CurlFetch();
  CurlFetch(const CurlFetch&) = delete;
  CurlFetch& operator=(const CurlFetch&) = delete;

  // POSTs body to url with the client's SOAP headers; answers the body read.
  // Raises std::runtime_error when the exchange fails or the status is not 200.
  const std::string& Post(const std::string& url, const std::string& soap_action, const std::string& body);
  // Gives the last answer's memory back. (Assigning an empty string would
  // not: a string moved from a short one keeps its own room.)
  void Release() { std::string().swap(answer_); }

 private:
  CURL* easy_;
  curl_slist* headers_ = nullptr;
  std::string action_;
  std::string answer_;
};

}  // namespace hr::bench
