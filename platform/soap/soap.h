// The SOAP client runtime: a remote-invocation object (THTTPRIO) implements a
// registered interface (inv_registry.h) over HTTP, through its HTTP transport
// component (THTTPReqResp) and its XML converter (TSoapConverter).
//
// Ownership:
// - The RIO owns its transport and converter (they are its components) until
//   they are detached; a detached one belongs to the caller.
// - An interface bound with GetInterface(iid) does not keep its RIO alive.
//   Once the RIO is freed, or its transport detached, every call through the
//   interface raises ESOAPError; none touches the freed objects.
// - An interface bound with GetInterface(std::move(rio), iid) owns its RIO: the
//   RIO goes with the interface's last reference.
//
// A call is one synchronous POST: it blocks until the answer is read or a
// transport limit runs out, and raises ESOAPFault (the server's fault string),
// ESOAPHTTPError ("HTTP error 500: Internal Server Error"), ETransportError (no
// connection, a timeout, a broken answer) or ESOAPError (an answer that is not
// SOAP). In WSDL mode the first call fetches the service description before
// its POST; a description that cannot be read or lacks the port's address
// raises ESOAPError naming what is wrong. Nothing here is shared between
// threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/component/component.h"
#include "platform/http/http.h"
#include "platform/soap/inv_registry.h"
#include "platform/soap/invokable.h"
#include "platform/soap/soap_call.h"
#include "platform/soap/soap_errors.h"
#include "platform/text/text.h"

namespace hr {

// Progress of an HTTP transfer: bytes so far and total bytes (0 when unknown).
using TProgressEvent = std::function<void(int64_t bytes_so_far, int64_t total_bytes)>;

// The HTTP layer of a RIO. It keeps one connection open from call to call.
class THTTPReqResp : public TComponent {
 public:
  explicit THTTPReqResp(TComponent* owner = nullptr);
  ~THTTPReqResp() override;

  String Agent = u"hr-soap";  // the User-Agent header; empty: none
  // On: Content-Type "text/xml; charset=utf-8"; off: "text/xml".
  bool UseUTF8InHeader = false;
  // Milliseconds; 0 or less: no limit (connecting: the system's default). The
  // send and receive limits run out when their phase moves no byte for so long.
  int32_t ConnectTimeout = 0;
  int32_t SendTimeout = 0;
  int32_t ReceiveTimeout = 0;
  // Kept for the contract; the request goes out as one body whatever its size.
  int32_t MaxSinglePostSize = 32768;
  // Answered to the server's authentication challenge.
  String UserName;
  String Password;
  TProgressEvent OnReceivingData;
  TProgressEvent OnPostingData;
  // Answers larger than this are refused.
  int64_t MaxAnswerSize = int64_t{1} << 30;

  // One POST of envelope to url with that SOAPAction; the answer whatever its
  // HTTP status. Throws ETransportError when the exchange fails.
  // body_reader, if any, is shown the answer as it arrives (http.h); trace,
  // if any, is where the exchange is written, read by the caller once for
  // the whole call (CurrentHttpTrace), so that a body reader knows whether
  // the body it is shown is traced.
  HttpResponse Execute(const String& url, std::string_view soap_action, std::string_view envelope,
                       HttpBodyReader* body_reader, std::shared_ptr<const HttpTrace> trace);
  // One GET of url (a service description), the answer whatever its HTTP
  // status; one larger than max_answer_bytes or MaxAnswerSize is refused.
  // Throws ETransportError when the exchange fails.
  HttpResponse Get(const String& url, int64_t max_answer_bytes);

 private:
  // Adds the agent and credentials to request and sends it.
  HttpResponse Send(HttpRequest& request, int64_t max_answer_bytes, HttpBodyReader* body_reader,
                    std::shared_ptr<const HttpTrace> trace);

  std::unique_ptr<HttpTransport> transport_;  // made on first use
};

// The XML side of a RIO: the encoding of request documents.
class TSoapConverter : public TComponent {
 public:
  using TComponent::TComponent;
  // Only UTF-8 is written; empty means UTF-8 too.
  String Encoding;
};

class THTTPRIO;

// What an implementation holds of the RIO it was built on: calls go through it
// as long as the RIO lives.
class TRIOBinding {
 public:
  // Throws ESOAPError when the RIO is gone.
  TSoapAnswer Invoke(const TSoapCall& call) const;
  // The RIO, or null once it is freed.
  THTTPRIO* RIO() const { return *rio_; }

 private:
  friend class THTTPRIO;
  TRIOBinding(std::shared_ptr<THTTPRIO* const> rio, std::shared_ptr<const TInvokableInterface> invokable)
      : rio_(std::move(rio)), intf_(std::move(invokable)) {}
  std::shared_ptr<THTTPRIO* const> rio_;
  std::shared_ptr<const TInvokableInterface> intf_;
};

class THTTPRIO : public TComponent {
 public:
  // With a new transport and converter of its own.
  explicit THTTPRIO(TComponent* owner = nullptr);
  ~THTTPRIO() override;

  // Null once detached.
  THTTPReqResp* HTTPWebNode() const { return web_node_; }
  TSoapConverter* Converter() const { return converter_; }
  // Takes the component out of the RIO and hands it to the caller (null if
  // there is none). Calls through the RIO fail from then on.
  std::unique_ptr<THTTPReqResp> DetachHTTPWebNode();
  std::unique_ptr<TSoapConverter> DetachConverter();

  // The service address. Setting a non-empty one clears WSDLLocation.
  const String& URL() const { return url_; }
  void SetURL(const String& url);
  // Where the service's description (WSDL 1.1) is read from when no address
  // is set: the first call fetches it over the HTTP transport and every call
  // goes to the SOAP 1.1 address it gives Port in Service. The address is kept
  // until the location, service or port changes; a failed read is not kept.
  // Setting a non-empty location clears URL.
  const String& WSDLLocation() const { return wsdl_location_; }
  void SetWSDLLocation(const String& location);
  // The service and port of the description.
  const String& Service() const { return service_; }
  void SetService(const String& service) { service_ = service; }
  const String& Port() const { return port_; }
  void SetPort(const String& port) { port_ = port; }

  // The implementation of the registered interface iid over this RIO. Throws
  // ESOAPError when iid is not registered or the RIO lacks its transport or
  // converter.
  std::shared_ptr<IInvokable> GetInterface(const TGUID& iid);
  // The same over rio, which then lives as long as the interface; when binding
  // fails rio is freed at once.
  static std::shared_ptr<IInvokable> GetInterface(std::unique_ptr<THTTPRIO> rio, const TGUID& iid);

  // One call of an operation of intf.
  TSoapAnswer Invoke(const TInvokableInterface& intf, const TSoapCall& call);

 private:
  std::unique_ptr<IInvokable> Implement(const TGUID& iid);
  // The address calls go to; in WSDL mode read from the description first.
  // Throws ESOAPError when there is none.
  const String& Endpoint();
  String ReadDescribedAddress() const;

  THTTPReqResp* web_node_;
  TSoapConverter* converter_;
  String url_;
  String wsdl_location_;
  String service_;
  String port_;
  // The address the description gave, and what it was read for.
  struct Described {
    String location, service, port, address;
  };
  Described described_;
  // Shared with every binding; cleared when the RIO goes.
  std::shared_ptr<THTTPRIO*> self_;
};

// "HTTP error 404: Not Found", with the target of a redirect that was not
// followed.
std::string HttpErrorText(const HttpResponse& response);

// The answer of an HTTP exchange read as a SOAP answer: a fault raises
// ESOAPFault whatever the status; any other status but 2xx raises
// ESOAPHTTPError. stream: the one that was shown the answer, if any, ended.
TSoapAnswer ReadSoapAnswer(HttpResponse&& response, const TSoapAnswerStream* stream = nullptr);

}  // namespace hr
