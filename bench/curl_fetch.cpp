#include "bench/curl_fetch.h"

#include <stdexcept>

namespace hr::bench {

namespace {

size_t Append(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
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
  if (soap_action != action_ || !headers_) {
    curl_slist_free_all(headers_);
    headers_ = nullptr;
    for (std::string h : {std::string("Content-Type: text/xml; charset=utf-8"),
                          "SOAPAction: \"" + soap_action + "\"", std::string("User-Agent: Borland SOAP 1.2"),
                          std::string("Expect:")})
      headers_ = curl_slist_append(headers_, h.c_str());
    action_ = soap_action;
  }
  answer_ = std::string();  // a fresh buffer, as a client reading a new answer has
  curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
  curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &answer_);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  const CURLcode rc = curl_easy_perform(easy_);
  if (rc != CURLE_OK) throw std::runtime_error(std::string("curl: ") + curl_easy_strerror(rc));
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) throw std::runtime_error("HTTP status " + std::to_string(status));
  return answer_;
}

}  // namespace hr::bench
