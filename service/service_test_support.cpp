/*
 * Runs the service inside the test process on a throwaway database and talks to it over loopback,
 * through an HTTP client or a raw socket. Both ways hand the reply to ReadSoapAnswer, so a test
 * gets the same SoapAnswer either way; when no HTTP reply arrives, status stays 0 and fault_string
 * gives the reason. Envelope packs a statement for a given tag, and Unwrap undoes the coding of an
 * answer for that tag.
 */
#include "service/service_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <pugixml.hpp>
#include <stdexcept>

#include "cipher/crack.h"
#include "cipher/session_request.h"
#include "platform/base64/base64.h"
#include "platform/text/text.h"
#include "service/demo_data.h"

namespace hr::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hrservice-XXXXXX").string();
  // mkdtemp creates the directory and overwrites the six X characters in place, so pattern holds
  // the real path only after this call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports file system errors without throwing; an exception leaving a
  // destructor would end the program.
  std::filesystem::remove_all(path_, ignored);
}

RunningService::RunningService(ServiceOptions options) {
  options.host = "127.0.0.1";
  options.port = 0;
  // dir_ is the first member, so it is destroyed last and the folder is removed only after the
  // store is gone.
  options.db_path = dir_.path() + "/hr.db";
  store_ = std::make_unique<Store>(
      options.db_path, true,
      options.store);
  WriteDemoData(*store_);
  service_ = std::make_unique<HrService>(options, *store_);
  server_ = std::make_unique<ServiceServer>(*service_, options);
  // Bind comes before the thread starts, so port() is valid once the constructor returns, and an
  // exception from Bind leaves no running thread behind.
  port_ = server_->Bind();
  serving_ = std::thread([this] { server_->Run(); });
}

RunningService::~RunningService() {
  service_->CancelStatements();
  server_->Stop();
  // The thread uses server_ through this, so Run must have returned before the members are
  // destroyed; destroying a joinable std::thread would also end the program.
  serving_.join();
}

std::string SoapRequest(const std::string& operation, const Params& params) {
  pugi::xml_document doc;
  auto envelope = doc.append_child("SOAP-ENV:Envelope");
  envelope.append_attribute("xmlns:SOAP-ENV") = "http://schemas.xmlsoap.org/soap/envelope/";
  envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  auto call = envelope.append_child("SOAP-ENV:Body").append_child(operation.c_str());
  call.append_attribute("xmlns") = "Corvanetix WebService";
  // Parameters keep their order and may repeat; pugixml escapes markup characters in the values
  // when saving.
  for (const auto& [name, value] : params) call.append_child(name.c_str()).text().set(value.c_str());
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

SoapAnswer ReadSoapAnswer(int status, const std::string& body) {
  SoapAnswer answer;
  answer.status = status;
  answer.body = body;
  pugi::xml_document doc;
  // A body that is not XML still yields its status and raw text, with result and fault fields
  // empty.
  if (!doc.load_string(body.c_str())) return answer;
  // pugixml compares names literally and resolves no namespaces, so the prefix must be exactly
  // "soap".
  const auto soap_body = doc.document_element().child("soap:Body");
  const auto fault = soap_body.child("soap:Fault");
  if (fault) {
    answer.fault_code = fault.child_value("faultcode");
    answer.fault_string = fault.child_value("faultstring");
    return answer;
  }
  // Steps from the body to the response element, then to its first child, and takes the text. A
  // missing node gives an empty string, just as an empty element does.
  answer.result = soap_body.first_child().first_child().child_value();
  return answer;
}

SoapCaller::SoapCaller(int port) : client_("127.0.0.1", port) {
  client_.set_read_timeout(60, 0);
}

SoapAnswer SoapCaller::Call(const std::string& operation, const Params& params) {
  return Post(SoapRequest(operation, params));
}

SoapAnswer SoapCaller::Post(const std::string& body) {
  const auto res = client_.Post(kServicePath, body, "text/xml; charset=utf-8");
  // Only a missing HTTP response ends here; an error status such as 500 is still a response, and
  // its fault is read below.
  if (!res) {
    SoapAnswer failed;
    failed.fault_string = "HTTP call failed: " + httplib::to_string(res.error());
    return failed;
  }
  return ReadSoapAnswer(res->status, res->body);
}

RawConnection::RawConnection(int port, const char* from) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding first fixes the source address the service sees; the local port stays 0, so the system
  // picks one.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // The destructor does not run when a constructor throws, so the socket is closed here.
    close(fd_);
    throw std::runtime_error(std::string("cannot connect from ") + from);
  }
}

RawConnection::~RawConnection() { close(fd_); }

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE. send
    // may take only part of the bytes, hence the loop.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string RawConnection::ReadUntilClosed(std::chrono::milliseconds within) {
  // One deadline covers the whole read, so data arriving in small pieces does not extend it.
  const auto deadline = std::chrono::steady_clock::now() + within;
  std::string got;
  char buffer[65536];
  while (!closed_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    // Zero is an orderly close and a negative value an error such as a reset; both set closed_,
    // while a timeout leaves it false.
    if (n <= 0) {
      closed_ = true;
    } else {
      got.append(buffer, static_cast<size_t>(n));
    }
  }
  return got;
}

SoapAnswer PostFrom(int port, const char* from, const std::string& body) {
  RawConnection connection(port, from);
  // "Connection: close" asks the service to close after answering, which ends the read below
  // before its time limit.
  connection.Send(std::string("POST ") + kServicePath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                  "Content-Type: text/xml; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
  const std::string answer = connection.ReadUntilClosed(std::chrono::seconds(30));
  const size_t head_end = answer.find("\r\n\r\n");
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || head_end == std::string::npos) {
    SoapAnswer failed;
    failed.fault_string = "no HTTP answer: " + answer.substr(0, 100);
    return failed;
  }
  // "HTTP/1.1 " is 9 characters long, so atoi starts at the status: "HTTP/1.1 500 Error" gives
  // 500. The 4 skips the blank line's "\r\n\r\n".
  return ReadSoapAnswer(std::atoi(answer.c_str() + 9), answer.substr(head_end + 4));
}

std::string Envelope(int session, const std::string& statement_utf8, const char* tag) {
  return PackSessionRequest(std::to_string(session), ToAnsi(FromUtf8(statement_utf8))) + tag;
}

std::string Inflate(const std::string& bytes) {
  // Zeroed allocator fields make zlib use its default ones.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::runtime_error("inflateInit");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char chunk[4096];
  int rc = Z_OK;
  while (rc == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    rc = inflate(&stream, Z_NO_FLUSH);
    // avail_out is the unused room, so the difference is what this turn produced: 10000 bytes
    // arrive as 4096, 4096 and 1808.
    out.append(chunk, sizeof chunk - stream.avail_out);
  }
  inflateEnd(&stream);
  // Truncated or empty input stops the loop with Z_BUF_ERROR and lands here, after inflateEnd has
  // freed the state.
  if (rc != Z_STREAM_END) throw std::runtime_error("not a zlib stream");
  return out;
}

std::string Unwrap(const std::string& answer, const char* tag, bool cipher) {
  const std::string_view t(tag);
  // cipher matters for this tag only; an answer with an unlisted tag is returned unchanged.
  if (t == "2011XE1") return cipher ? CrackDecryptStr(answer) : Base64Decode(answer);
  if (t == "2012XE0") return Inflate(Base64Decode(answer));
  return answer;
}

}  // namespace hr::testing
