/*
 * Turns a call on a registered interface into an HTTP exchange and its response into an answer or
 * an exception. Implement gives the interface's object a TRIOBinding, through which its calls come
 * back to THTTPRIO::Invoke. Invoke checks the setup, finds the address, builds the envelope, posts
 * it through the web node and leaves the response to ReadSoapAnswer. Bindings reach the object
 * through the shared cell self_, which the destructor sets to null.
 */
#include <string>

#include "platform/soap/soap.h"
#include "platform/soap/soap_answer_stream.h"
#include "platform/soap/soap_envelope.h"
#include "platform/soap/soap_wsdl.h"

namespace hr {
namespace {

// An empty name counts as UTF-8, and case does not matter.
bool IsUtf8Name(const String& encoding) {
  return encoding.empty() || UpperCase(encoding) == u"UTF-8" || UpperCase(encoding) == u"UTF8";
}

}  // namespace

TSoapAnswer TRIOBinding::Invoke(const TSoapCall& call) const {
  // rio_ points to the shared cell, not to the object, so a binding that outlives its THTTPRIO
  // finds null here instead of a dangling pointer.
  THTTPRIO* rio = *rio_;
  if (!rio) throw ESOAPError("the remote-invocation object of this interface has been freed");
  return rio->Invoke(*intf_, call);
}

THTTPRIO::THTTPRIO(TComponent* owner)
    : TComponent(owner),
      web_node_(new THTTPReqResp(this)),
      converter_(new TSoapConverter(this)),
      self_(std::make_shared<THTTPRIO*>(this)) {}

// The components go with the base class; the bindings learn it first.
THTTPRIO::~THTTPRIO() { *self_ = nullptr; }

// Ownership passes to the caller, so the node must leave the component list, or the base class
// would delete it a second time. Afterwards Implement and Invoke throw for want of a transport; a
// second detach returns null.
std::unique_ptr<THTTPReqResp> THTTPRIO::DetachHTTPWebNode() {
  std::unique_ptr<THTTPReqResp> node(web_node_);
  web_node_ = nullptr;
  if (node) RemoveComponent(node.get());
  return node;
}

std::unique_ptr<TSoapConverter> THTTPRIO::DetachConverter() {
  std::unique_ptr<TSoapConverter> converter(converter_);
  converter_ = nullptr;
  if (converter) RemoveComponent(converter.get());
  return converter;
}

// Address and description location exclude each other: setting one to a non-empty value clears the
// other. Setting an empty value clears only its own.
void THTTPRIO::SetURL(const String& url) {
  url_ = url;
  if (!url.empty()) wsdl_location_.clear();
}

void THTTPRIO::SetWSDLLocation(const String& location) {
  wsdl_location_ = location;
  if (!location.empty()) url_.clear();
}

std::unique_ptr<IInvokable> THTTPRIO::Implement(const TGUID& iid) {
  std::optional<TInvokableInterface> intf = InvRegistry().Find(iid);
  if (!intf || !intf->factory)
    throw ESOAPError("interface " + iid.ToString() + " is not registered");
  if (!web_node_) throw ESOAPError("THTTPRIO has no HTTP transport to bind " + intf->name);
  if (!converter_) throw ESOAPError("THTTPRIO has no XML converter to bind " + intf->name);
  // Taken out first, because *intf is moved into the binding in the call below; that is also why
  // the last error message names the iid and not the interface name.
  TInvokableInterface::Factory factory = intf->factory;
  std::unique_ptr<IInvokable> impl = factory(
      TRIOBinding(self_, std::make_shared<const TInvokableInterface>(std::move(*intf))));
  if (!impl) throw ESOAPError("interface " + iid.ToString() + " could not be implemented");
  return impl;
}

// The result does not keep this object alive: once it is freed, calls through the interface throw
// ESOAPError.
std::shared_ptr<IInvokable> THTTPRIO::GetInterface(const TGUID& iid) {
  return std::shared_ptr<IInvokable>(Implement(iid));
}

std::shared_ptr<IInvokable> THTTPRIO::GetInterface(std::unique_ptr<THTTPRIO> rio, const TGUID& iid) {
  // If this throws, rio is still held by its unique_ptr and is freed with it.
  std::unique_ptr<IInvokable> impl = rio->Implement(iid);
  // The interface first: its binding must see the RIO go, not the reverse.
  return std::shared_ptr<IInvokable>(impl.release(), [owned = rio.release()](IInvokable* p) {
    delete p;
    delete owned;
  });
}

// A set URL wins. Otherwise the address from the service description is used and remembered
// together with the location, service and port it was read for, so changing one of these three
// leads to a new read.
const String& THTTPRIO::Endpoint() {
  if (!url_.empty()) return url_;
  if (wsdl_location_.empty()) throw ESOAPError("THTTPRIO has no service address");
  if (described_.address.empty() || described_.location != wsdl_location_ ||
      described_.service != service_ || described_.port != port_) {
    // Cleared before reading, so a failed read leaves no old address behind and the next call
    // tries again.
    described_ = {};
    String address = ReadDescribedAddress();
    described_ = {wsdl_location_, service_, port_, std::move(address)};
  }
  return described_.address;
}

String THTTPRIO::ReadDescribedAddress() const {
  const std::string where = ToUtf8(wsdl_location_);
  if (!IsHttpAddress(where))
    throw ESOAPError("the service description location \"" + where +
                     "\" is not an http or https address");
  if (service_.empty() || port_.empty())
    throw ESOAPError("THTTPRIO needs a service and a port to look up in the service description at " +
                     where);
  HttpResponse response;
  try {
    response = web_node_->Get(wsdl_location_, kMaxServiceDescriptionBytes);
  } catch (const ETransportError& e) {
    // Rethrown as ESOAPError so that the message tells it was the description, not the service
    // itself, that could not be reached.
    throw ESOAPError("the service description at " + where + " cannot be read: " + e.what());
  }
  // Only 2xx is accepted; a redirect that arrives here is an error too.
  if (response.status < 200 || response.status >= 300)
    throw ESOAPHTTPError(FromUtf8("the service description at " + where +
                                  " cannot be read: " + HttpErrorText(response)),
                         response.status);
  return DescribedPortAddress(std::move(response.body), where, service_, port_);
}

TSoapAnswer THTTPRIO::Invoke(const TInvokableInterface& intf, const TSoapCall& call) {
  if (!web_node_) throw ESOAPError("THTTPRIO has no HTTP transport");
  if (!converter_) throw ESOAPError("THTTPRIO has no XML converter");
  // ioDocument must be set and ioSOAP12 must not be. Like the checks around it, this one fails
  // before anything is sent.
  if (!(intf.options & ioDocument) || (intf.options & ioSOAP12))
    throw ESOAPError("only document-style SOAP 1.1 calls are supported (" + intf.name + ")");
  if (!IsUtf8Name(converter_->Encoding))
    throw ESOAPError(u"the XML converter's encoding " + converter_->Encoding +
                     u" is not supported; use UTF-8");
  // May itself fetch the service description over HTTP, and so can throw for reasons that have
  // nothing to do with this call.
  const String& url = Endpoint();
  const std::string envelope = BuildSoapRequest(intf.name_space, call);
  const std::string action = intf.SOAPActionFor(call.operation);
  // Read once: a traced exchange shows its whole body, so its text's pages
  // stay, and a trace set meanwhile must not see pages given back.
  std::shared_ptr<const HttpTrace> trace = CurrentHttpTrace();
  if (!call.long_text) return ReadSoapAnswer(web_node_->Execute(url, action, envelope, nullptr, std::move(trace)));
  // Uses the same size threshold as the answer's parser, by default 2 MiB. The stream has to live
  // until ReadSoapAnswer returns, since the answer is read with its help; trace is tested here
  // before the next line moves it away.
  TSoapAnswerStream stream(*call.long_text, TSoapAnswerOptions().split_bytes, !trace);
  return ReadSoapAnswer(web_node_->Execute(url, action, envelope, &stream, std::move(trace)), &stream);
}

// A 2xx body must parse as an answer. With another status the body is parsed only to see whether
// it holds a fault, which then tells more than the status does. A 500 with a fault throws
// ESOAPFault; a 404 with an HTML page throws ESOAPHTTPError, "HTTP error 404: Not Found".
TSoapAnswer ReadSoapAnswer(HttpResponse&& response, const TSoapAnswerStream* stream) {
  const int status = response.status;
  if (status >= 200 && status < 300) return TSoapAnswer(std::move(response.body), status, TSoapAnswerOptions(), stream);
  if (!response.body.empty()) {
    try {
      // The parsed answer itself is dropped: even well-formed outputs do not turn an error status
      // into a success.
      TSoapAnswer unexpected(std::move(response.body), status);
    } catch (const ESOAPFault&) {
      // ESOAPFault derives from ESOAPError, so its handler must come first, or the fault would be
      // swallowed by the one below.
      throw;
    } catch (const ESOAPError&) {
      // Not a fault: the status speaks.
    }
  }
  // Only the body has been moved from by now; the message needs just the status, the reason and
  // the headers.
  throw ESOAPHTTPError(FromUtf8(HttpErrorText(response)), status);
}

std::string HttpErrorText(const HttpResponse& response) {
  const int status = response.status;
  std::string message = "HTTP error " + std::to_string(status);
  if (!response.reason.empty()) message += ": " + response.reason;
  // A redirect's target goes into the message, as in "HTTP error 302: Found (to /new, not
  // followed)".
  if (status >= 300 && status < 400 && !response.Header("Location").empty())
    message += " (to " + std::string(response.Header("Location")) + ", not followed)";
  return message;
}

}  // namespace hr
