#include <string>

#include "platform/soap/soap.h"
#include "platform/soap/soap_envelope.h"

namespace hr {
namespace {

bool IsUtf8Name(const String& encoding) {
  return encoding.empty() || UpperCase(encoding) == u"UTF-8" || UpperCase(encoding) == u"UTF8";
}

}  // namespace

TSoapAnswer TRIOBinding::Invoke(const TSoapCall& call) const {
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

void THTTPRIO::SetURL(const String& url) {
  url_ = url;
  if (!url.empty()) wsdl_location_.clear();
}

std::unique_ptr<IInvokable> THTTPRIO::Implement(const TGUID& iid) {
  std::optional<TInvokableInterface> intf = InvRegistry().Find(iid);
  if (!intf || !intf->factory)
    throw ESOAPError("interface " + iid.ToString() + " is not registered");
  if (!web_node_) throw ESOAPError("THTTPRIO has no HTTP transport to bind " + intf->name);
  if (!converter_) throw ESOAPError("THTTPRIO has no XML converter to bind " + intf->name);
  TInvokableInterface::Factory factory = intf->factory;
  std::unique_ptr<IInvokable> impl = factory(
      TRIOBinding(self_, std::make_shared<const TInvokableInterface>(std::move(*intf))));
  if (!impl) throw ESOAPError("interface " + iid.ToString() + " could not be implemented");
  return impl;
}

std::shared_ptr<IInvokable> THTTPRIO::GetInterface(const TGUID& iid) {
  return std::shared_ptr<IInvokable>(Implement(iid));
}

std::shared_ptr<IInvokable> THTTPRIO::GetInterface(std::unique_ptr<THTTPRIO> rio, const TGUID& iid) {
  std::unique_ptr<IInvokable> impl = rio->Implement(iid);
  // The interface first: its binding must see the RIO go, not the reverse.
  return std::shared_ptr<IInvokable>(impl.release(), [owned = rio.release()](IInvokable* p) {
    delete p;
    delete owned;
  });
}

const String& THTTPRIO::Endpoint() const {
  if (!url_.empty()) return url_;
  // Reading the address from the service description is not built yet.
  if (!wsdl_location_.empty())
    throw ESOAPError(u"WSDL mode is not supported: give THTTPRIO a service address (URL)");
  throw ESOAPError("THTTPRIO has no service address");
}

TSoapAnswer THTTPRIO::Invoke(const TInvokableInterface& intf, const TSoapCall& call) {
  if (!web_node_) throw ESOAPError("THTTPRIO has no HTTP transport");
  if (!converter_) throw ESOAPError("THTTPRIO has no XML converter");
  if (!(intf.options & ioDocument) || (intf.options & ioSOAP12))
    throw ESOAPError("only document-style SOAP 1.1 calls are supported (" + intf.name + ")");
  if (!IsUtf8Name(converter_->Encoding))
    throw ESOAPError(u"the XML converter's encoding " + converter_->Encoding +
                     u" is not supported; use UTF-8");
  const String& url = Endpoint();
  const std::string envelope = BuildSoapRequest(intf.name_space, call);
  return ReadSoapAnswer(web_node_->Execute(url, intf.SOAPActionFor(call.operation), envelope));
}

TSoapAnswer ReadSoapAnswer(HttpResponse&& response) {
  const int status = response.status;
  if (status >= 200 && status < 300) return TSoapAnswer(std::move(response.body), status);
  if (!response.body.empty()) {
    try {
      TSoapAnswer unexpected(std::move(response.body), status);
    } catch (const ESOAPFault&) {
      throw;
    } catch (const ESOAPError&) {
      // Not a fault: the status speaks.
    }
  }
  std::string message = "HTTP error " + std::to_string(status);
  if (!response.reason.empty()) message += ": " + response.reason;
  if (status >= 300 && status < 400 && !response.Header("Location").empty())
    message += " (to " + std::string(response.Header("Location")) + ", not followed)";
  throw ESOAPHTTPError(FromUtf8(message), status);
}

}  // namespace hr
