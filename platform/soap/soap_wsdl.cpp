/*
 * Finds where a WSDL 1.1 description says a port is reached, and decides which addresses count as
 * http or https. The lookup parses the text, refuses document types, then descends from the root
 * through service and port to the address element. Each step compares resolved namespace URIs, so
 * a document may use any prefixes. A step that finds nothing throws ESOAPError with the
 * description's location in front. The string views passed between the helpers point into the
 * parsed document or the caller's text and must not outlive it.
 */
#include "platform/soap/soap_wsdl.h"

#include <pugixml.hpp>

#include "platform/soap/soap_errors.h"

namespace hr {
namespace {

constexpr std::string_view kWsdlNamespace = "http://schemas.xmlsoap.org/wsdl/";
constexpr std::string_view kSoap11BindingNamespace = "http://schemas.xmlsoap.org/wsdl/soap/";

std::string_view LocalName(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == name.npos ? name : name.substr(colon + 1);
}

std::string_view PrefixOf(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == name.npos ? std::string_view() : name.substr(0, colon);
}

// The URI bound to prefix (empty: the default namespace) by the nearest
// declaration at or above element; empty when none is in scope.
std::string_view NamespaceOf(pugi::xml_node element) {
  const std::string_view prefix = PrefixOf(element.name());
  // The walk ends at the document node, which is not an element. The nearest declaration wins, so
  // an inner one hides an outer one for the same prefix.
  for (pugi::xml_node n = element; n.type() == pugi::node_element; n = n.parent()) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      std::string_view name = a.name();
      if (name.substr(0, 5) != "xmlns") continue;
      name.remove_prefix(5);
      // With "xmlns" cut off, a default declaration leaves an empty name and "xmlns:s11" leaves
      // ":s11", which matches prefix "s11" by length 3 + 1, the colon and the rest. The colon test
      // keeps out an attribute that merely begins with "xmlns".
      if (prefix.empty() ? name.empty() : (name.size() == prefix.size() + 1 && name[0] == ':' &&
                                           name.substr(1) == prefix))
        return a.value();
    }
  }
  return {};
}

// The local name is compared first, so the walk up the ancestors is made only for elements that
// could match.
bool Is(pugi::xml_node n, std::string_view name_space, std::string_view local_name) {
  return n.type() == pugi::node_element && LocalName(n.name()) == local_name &&
         NamespaceOf(n) == name_space;
}

// The first child that is name_space's local_name and, given a name, has it.
pugi::xml_node Child(pugi::xml_node parent, std::string_view name_space, std::string_view local_name,
                     const std::string* name = nullptr) {
  // Looks at direct children only, in document order, so the first of several elements with the
  // same name is taken.
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (Is(n, name_space, local_name) && (!name || n.attribute("name").value() == *name)) return n;
  return {};
}

std::string_view TrimXmlSpace(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Only text is folded to lower case, so the prefix has to be given in lower case already.
bool StartsWithNoCase(std::string_view text, std::string_view ascii_lower_prefix) {
  if (text.size() < ascii_lower_prefix.size()) return false;
  for (size_t i = 0; i < ascii_lower_prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ascii_lower_prefix[i]) return false;
  }
  return true;
}

// Text from the document goes into messages cut short, on a character boundary.
std::string Quoted(std::string_view text) {
  constexpr size_t kShown = 200;
  if (text.size() <= kShown) return "\"" + std::string(text) + "\"";
  // text is longer than kShown here, so text[end] is a valid index. If a two-byte character fills
  // bytes 199 and 200, byte 200 is a continuation byte, end steps back to 199 and the whole
  // character is left out.
  size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return "\"" + std::string(text.substr(0, end)) + "...\"";
}

}  // namespace

bool IsHttpAddress(std::string_view url) {
  // The cast keeps bytes from 0x80 up from comparing as negative where char is signed, which would
  // refuse non-ASCII text as control characters.
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  std::string_view rest;
  if (StartsWithNoCase(url, "http://")) rest = url.substr(7);
  else if (StartsWithNoCase(url, "https://")) rest = url.substr(8);
  else return false;
  return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
}

String DescribedPortAddress(std::string description, std::string_view where, const String& service,
                            const String& port) {
  const std::string at = "the service description at " + std::string(where);
  // The document is parsed inside description's own buffer, so description must stay unchanged and
  // in place as long as doc or views into it are used.
  pugi::xml_document doc;
  // Document types are parsed only to be refused: no entity is ever declared,
  // expanded or fetched.
  const pugi::xml_parse_result parsed = doc.load_buffer_inplace(
      description.data(), description.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
  if (!parsed)
    throw ESOAPError(at + " is not well-formed XML (" + parsed.description() + " at byte " +
                     std::to_string(parsed.offset) + ")");
  // Doctype nodes appear in the tree only because parse_doctype is set above; with parse_default
  // alone this loop would find none.
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype)
      throw ESOAPError(at + " declares a document type, which is not accepted");
  const pugi::xml_node definitions = doc.document_element();
  if (!Is(definitions, kWsdlNamespace, "definitions"))
    throw ESOAPError(at + " is not a WSDL 1.1 document (its root is " + Quoted(definitions.name()) + ")");

  const std::string service_name = ToUtf8(service);
  const std::string port_name = ToUtf8(port);
  const pugi::xml_node service_node = Child(definitions, kWsdlNamespace, "service", &service_name);
  if (!service_node) throw ESOAPError(at + " has no service " + Quoted(service_name));
  const pugi::xml_node port_node = Child(service_node, kWsdlNamespace, "port", &port_name);
  if (!port_node)
    throw ESOAPError(at + " has no port " + Quoted(port_name) + " in service " + Quoted(service_name));
  // This node is not tested for null: pugixml gives an empty value for an attribute of a null
  // node, so a missing element, a missing location and a blank one all end in the same error
  // below.
  const pugi::xml_node address = Child(port_node, kSoap11BindingNamespace, "address");
  const std::string_view location = TrimXmlSpace(address.attribute("location").value());
  if (location.empty())
    throw ESOAPError(at + " has no SOAP 1.1 address (soap:address location) for port " + Quoted(port_name) +
                     " in service " + Quoted(service_name));
  // The service may well be reached on another host than its description;
  // only the scheme is held to http and https.
  if (!IsHttpAddress(location))
    throw ESOAPError(at + " gives port " + Quoted(port_name) + " the address " + Quoted(location) +
                     ", which is not an http or https address");
  return FromUtf8(location);
}

}  // namespace hr
