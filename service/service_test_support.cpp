#include "service/service_test_support.h"

#include <stdlib.h>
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
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

RunningService::RunningService(ServiceOptions options) {
  options.host = "127.0.0.1";
  options.port = 0;
  options.db_path = dir_.path() + "/hr.db";
  store_ = std::make_unique<Store>(
      options.db_path, true,
      StoreLimits{options.max_answer_bytes, options.statement_timeout, options.max_request_bytes});
  WriteDemoData(*store_);
  service_ = std::make_unique<HrService>(options, *store_);
  server_ = std::make_unique<ServiceServer>(*service_, options);
  port_ = server_->Bind();
  serving_ = std::thread([this] { server_->Run(); });
}

RunningService::~RunningService() {
  service_->CancelStatements();
  server_->Stop();
  serving_.join();
}

std::string SoapRequest(const std::string& operation, const Params& params) {
  pugi::xml_document doc;
  auto envelope = doc.append_child("SOAP-ENV:Envelope");
  envelope.append_attribute("xmlns:SOAP-ENV") = "http://schemas.xmlsoap.org/soap/envelope/";
  envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  auto call = envelope.append_child("SOAP-ENV:Body").append_child(operation.c_str());
  call.append_attribute("xmlns") = "Corvanetix WebService";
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
  if (!doc.load_string(body.c_str())) return answer;
  const auto soap_body = doc.document_element().child("soap:Body");
  const auto fault = soap_body.child("soap:Fault");
  if (fault) {
    answer.fault_code = fault.child_value("faultcode");
    answer.fault_string = fault.child_value("faultstring");
    return answer;
  }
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
  if (!res) {
    SoapAnswer failed;
    failed.fault_string = "HTTP call failed: " + httplib::to_string(res.error());
    return failed;
  }
  return ReadSoapAnswer(res->status, res->body);
}

std::string Envelope(int session, const std::string& statement_utf8, const char* tag) {
  return PackSessionRequest(std::to_string(session), ToAnsi(FromUtf8(statement_utf8))) + tag;
}

std::string Inflate(const std::string& bytes) {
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
    out.append(chunk, sizeof chunk - stream.avail_out);
  }
  inflateEnd(&stream);
  if (rc != Z_STREAM_END) throw std::runtime_error("not a zlib stream");
  return out;
}

std::string Unwrap(const std::string& answer, const char* tag, bool cipher) {
  const std::string_view t(tag);
  if (t == "2011XE1") return cipher ? CrackDecryptStr(answer) : Base64Decode(answer);
  if (t == "2012XE0") return Inflate(Base64Decode(answer));
  return answer;
}

}  // namespace hr::testing
