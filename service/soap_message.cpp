/*
 * Turns request bytes into a SoapCall and builds the two kinds of reply text. Reading goes through
 * a pugixml tree: the envelope, its body and the operation element are found in turn, and the
 * first mismatch leaves by a SoapFault. pugixml keeps prefixes but does not resolve them, so names
 * are compared by local part and looked-up namespace. Replies are joined as strings around a fixed
 * envelope, with the variable text escaped. No state is kept between calls.
 */
#include "service/soap_message.h"

#include <pugixml.hpp>

#include "service/xml_text.h"

namespace hr {

const char* const kServiceNamespace = "Corvanetix WebService";
const char* const kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

namespace {

// Known only so that a SOAP 1.2 envelope can be answered differently from other foreign ones.
constexpr std::string_view kSoap12EnvelopeNamespace = "http://www.w3.org/2003/05/soap-envelope";

constexpr std::string_view kEnvelopeOpen =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>";
constexpr std::string_view kEnvelopeClose = "</soap:Body></soap:Envelope>";

// "ns:Login" gives "Login", and a name without a colon comes back whole. The view points into the
// document, so copy it before the document goes.
std::string_view LocalName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace a node's prefix stands for, looked up through its ancestors.
std::string_view NamespaceOf(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const size_t colon = name.find(':');
  const std::string attr =
      colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
  // The walk starts at the node itself, which may declare its own prefix, and the nearest
  // declaration wins. An undeclared prefix gives an empty view, which equals none of the
  // namespaces compared here.
  for (pugi::xml_node n = node; n; n = n.parent()) {
    if (n.type() != pugi::node_element) continue;
    if (const pugi::xml_attribute a = n.attribute(attr.c_str())) return a.value();
  }
  return {};
}

pugi::xml_node FirstElement(const pugi::xml_node& parent) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) return n;
  }
  return {};
}

// One value can be split over several nodes: a<![CDATA[&]]>b is joined to "a&b". Text inside
// nested elements is left out.
std::string TextOf(const pugi::xml_node& node) {
  std::string text;
  for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
  }
  return text;
}

[[noreturn]] void Reject(std::string_view message) { throw SoapFault(FaultCode::kClient, message); }

}  // namespace

// The pointer refers into params, so it holds only while that vector is unchanged.
const std::string* SoapCall::Find(std::string_view name) const {
  for (const auto& [key, value] : params) {
    if (key == name) return &value;
  }
  return nullptr;
}

SoapCall ParseSoapCall(std::string_view body) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) Reject(std::string("the request is not XML: ") + parsed.description());
  const pugi::xml_node envelope = doc.document_element();
  if (LocalName(envelope) != "Envelope") Reject("the request is not a SOAP envelope");
  const std::string_view envelope_ns = NamespaceOf(envelope);
  // Tested before the general mismatch, or a SOAP 1.2 client would be told Client instead of
  // VersionMismatch.
  if (envelope_ns == kSoap12EnvelopeNamespace) {
    throw SoapFault(FaultCode::kVersionMismatch, "this service speaks SOAP 1.1");
  }
  if (envelope_ns != kSoapEnvelopeNamespace) Reject("the request is not a SOAP 1.1 envelope");
  pugi::xml_node soap_body;
  for (pugi::xml_node n = envelope.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element && LocalName(n) == "Body" &&
        NamespaceOf(n) == kSoapEnvelopeNamespace) {
      soap_body = n;
      break;
    }
  }
  if (!soap_body) Reject("the SOAP envelope has no body");
  const pugi::xml_node call = FirstElement(soap_body);
  if (!call) Reject("the SOAP body names no operation");
  if (NamespaceOf(call) != kServiceNamespace) {
    Reject("the operation \"" + std::string(LocalName(call)) + "\" is not in the namespace \"" +
           kServiceNamespace + "\"");
  }
  SoapCall result;
  result.operation = LocalName(call);
  // The namespace of a parameter is not checked, so user and ns:user are both stored as "user".
  // Repeated names are all kept.
  for (pugi::xml_node n = call.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) result.params.emplace_back(LocalName(n), TextOf(n));
  }
  return result;
}

std::string SoapResponse(std::string_view operation, std::string_view result_text) {
  std::string out;
  // A size guess to save regrowth, not a limit. The eighth is room for characters that grow when
  // escaped: 100 bytes for a text of 800.
  out.reserve(kEnvelopeOpen.size() + kEnvelopeClose.size() + 2 * operation.size() + 80 +
              result_text.size() + result_text.size() / 8);
  out += kEnvelopeOpen;
  out += '<';
  // The operation goes into the tags unescaped, so the caller must pass a valid XML name.
  out += operation;
  out += "Response xmlns=\"";
  out += kServiceNamespace;
  out += "\"><";
  out += operation;
  out += "Result>";
  AppendXmlEscaped(out, result_text, XmlPlace::kText);
  out += "</";
  out += operation;
  out += "Result></";
  out += operation;
  out += "Response>";
  out += kEnvelopeClose;
  return out;
}

std::string SoapFaultMessage(FaultCode code, std::string_view message) {
  // A faultcode is a qualified name inside text, so these values depend on kEnvelopeOpen declaring
  // the prefix "soap".
  const char* name = code == FaultCode::kClient   ? "soap:Client"
                     : code == FaultCode::kServer ? "soap:Server"
                                                  : "soap:VersionMismatch";
  std::string out(kEnvelopeOpen);
  out += "<soap:Fault><faultcode>";
  out += name;
  out += "</faultcode><faultstring>";
  AppendXmlEscaped(out, message, XmlPlace::kText);
  out += "</faultstring></soap:Fault>";
  out += kEnvelopeClose;
  return out;
}

}  // namespace hr
