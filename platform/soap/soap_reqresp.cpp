/*
 * Sends the two kinds of request the SOAP runtime makes: the POST of an envelope and the plain GET
 * of a document. Execute and Get fill in what differs, and Send adds the component's agent,
 * credentials, limits and callbacks before passing the request to the transport. The settings are
 * read on each call, so a change applies from the next one.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "platform/soap/soap.h"

namespace hr {

THTTPReqResp::THTTPReqResp(TComponent* owner) : TComponent(owner) {}
THTTPReqResp::~THTTPReqResp() = default;

HttpResponse THTTPReqResp::Execute(const String& url, std::string_view soap_action, std::string_view envelope,
                                   HttpBodyReader* body_reader, std::shared_ptr<const HttpTrace> trace) {
  HttpRequest request;
  request.url = ToUtf8(url);
  request.body = envelope;
  request.headers.push_back({"Content-Type", UseUTF8InHeader ? "text/xml; charset=utf-8" : "text/xml"});
  // SOAP 1.1 wants the action in double quotes; an empty action goes out as a quoted empty string.
  request.headers.push_back({"SOAPAction", "\"" + std::string(soap_action) + "\""});
  return Send(request, MaxAnswerSize, body_reader, std::move(trace));
}

HttpResponse THTTPReqResp::Get(const String& url, int64_t max_answer_bytes) {
  HttpRequest request;
  request.method = "GET";
  request.url = ToUtf8(url);
  // The caller can lower the component's limit but not raise it.
  return Send(request, std::min(max_answer_bytes, MaxAnswerSize), nullptr, CurrentHttpTrace());
}

HttpResponse THTTPReqResp::Send(HttpRequest& request, int64_t max_answer_bytes, HttpBodyReader* body_reader,
                                std::shared_ptr<const HttpTrace> trace) {
  if (!Agent.empty()) request.headers.push_back({"User-Agent", ToUtf8(Agent)});
  request.user_name = ToUtf8(UserName);
  request.password = ToUtf8(Password);

  HttpCallOptions options;
  options.limits.connect_ms = ConnectTimeout;
  options.limits.send_ms = SendTimeout;
  options.limits.receive_ms = ReceiveTimeout;
  options.limits.max_answer_bytes = max_answer_bytes;
  options.on_send = OnPostingData;
  options.on_receive = OnReceivingData;
  options.trace = std::move(trace);
  options.body_reader = body_reader;

  // Created on first use and kept for later calls.
  if (!transport_) transport_ = NewHttpTransport();
  return transport_->Send(request, options);
}

}  // namespace hr
