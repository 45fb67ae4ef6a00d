// Reading an answer: the received bytes are parsed where they lie and the
// outputs are views into them, so a result of many megabytes is converted to
// the caller's text once and copied nowhere else.
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <functional>

#include "platform/base64/base64.h"
#include "platform/soap/soap_call.h"
#include "platform/soap/soap_errors.h"

namespace hr {

struct TSoapAnswer::Output {
  std::string_view name;
  std::string_view text;
};

struct TSoapAnswer::Impl {
  std::string body;
  pugi::xml_document doc;
  std::vector<Output> outputs;
  std::deque<std::string> joined;  // texts that arrived in several pieces
};

namespace {

std::string_view LocalName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const size_t colon = name.find(':');
  return colon == name.npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& parent, std::string_view local_name) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && LocalName(n) == local_name) return n;
  return {};
}

pugi::xml_node FirstElement(const pugi::xml_node& parent) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return n;
  return {};
}

bool IsText(const pugi::xml_node& n) {
  return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

// The character data directly inside element; joined only when it came in
// several pieces (text and CDATA sections mixed, say).
std::string_view TextOf(const pugi::xml_node& element, std::deque<std::string>& joined) {
  pugi::xml_node first;
  int pieces = 0;
  for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling())
    if (IsText(n) && pieces++ == 0) first = n;
  if (pieces == 0) return {};
  if (pieces == 1) return first.value();
  std::string& all = joined.emplace_back();
  for (pugi::xml_node n = first; n; n = n.next_sibling())
    if (IsText(n)) all += n.value();
  return all;
}

std::string_view TrimXmlSpace(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

[[noreturn]] void Malformed(std::string_view what, std::string_view name, std::string_view text) {
  if (text.size() > 40) text = text.substr(0, 40);
  throw ESOAPError("the answer's " + std::string(name) + " is not " + std::string(what) + ": \"" +
                   std::string(text) + "\"");
}

[[noreturn]] void RaiseFault(const pugi::xml_node& fault, int http_status) {
  std::deque<std::string> joined;
  // SOAP 1.1 names first; a SOAP 1.2 fault is read as well.
  std::string_view text = TextOf(Child(fault, "faultstring"), joined);
  if (text.empty()) text = TextOf(Child(Child(fault, "Reason"), "Text"), joined);
  std::string_view code = TextOf(Child(fault, "faultcode"), joined);
  if (code.empty()) code = TextOf(Child(Child(fault, "Code"), "Value"), joined);
  const std::string message =
      !text.empty() ? std::string(text)
                    : "the server answered with a SOAP fault" +
                          (code.empty() ? std::string() : " (" + std::string(code) + ")");
  throw ESOAPFault(FromUtf8(message), FromUtf8(code), http_status);
}

}  // namespace

TSoapAnswer::TSoapAnswer() : impl_(std::make_unique<Impl>()) {}
TSoapAnswer::TSoapAnswer(TSoapAnswer&&) noexcept = default;
TSoapAnswer& TSoapAnswer::operator=(TSoapAnswer&&) noexcept = default;
TSoapAnswer::~TSoapAnswer() = default;

TSoapAnswer::TSoapAnswer(std::string body, int http_status) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.body = std::move(body);
  if (m.body.empty()) throw ESOAPError("the answer is empty");
  // Document types are parsed only to be refused: no entity of the answer is
  // ever declared, expanded or fetched.
  const pugi::xml_parse_result parsed = m.doc.load_buffer_inplace(
      m.body.data(), m.body.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
  if (!parsed)
    throw ESOAPError("the answer is not well-formed XML (" + std::string(parsed.description()) +
                     " at byte " + std::to_string(parsed.offset) + ")");
  for (pugi::xml_node n = m.doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype)
      throw ESOAPError("the answer declares a document type, which is not accepted");
  const pugi::xml_node envelope = m.doc.document_element();
  if (LocalName(envelope) != "Envelope") throw ESOAPError("the answer is not a SOAP envelope");
  const pugi::xml_node soap_body = Child(envelope, "Body");
  if (!soap_body) throw ESOAPError("the answer has no SOAP body");
  const pugi::xml_node response = FirstElement(soap_body);
  if (!response) return;
  if (LocalName(response) == "Fault") RaiseFault(response, http_status);
  for (pugi::xml_node n = response.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) m.outputs.push_back({LocalName(n), TextOf(n, m.joined)});
}

size_t TSoapAnswer::Count() const { return impl_->outputs.size(); }

bool TSoapAnswer::Has(std::string_view name) const { return Find(name) != nullptr; }

const TSoapAnswer::Output* TSoapAnswer::Find(std::string_view name) const {
  for (const Output& o : impl_->outputs)
    if (o.name == name) return &o;
  return nullptr;
}

const TSoapAnswer::Output* TSoapAnswer::First() const {
  return impl_->outputs.empty() ? nullptr : &impl_->outputs.front();
}

namespace {

int32_t ToInt(std::string_view name, std::string_view text) {
  std::string_view digits = TrimXmlSpace(text);
  if (digits.empty()) return 0;
  if (digits.front() == '+') digits.remove_prefix(1);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) Malformed("an integer", name, text);
  return value;
}

bool ToBool(std::string_view name, std::string_view text) {
  const std::string_view t = TrimXmlSpace(text);
  if (t == "true" || t == "1") return true;
  if (t == "false" || t == "0" || t.empty()) return false;
  Malformed("a Boolean", name, text);
}

TByteDynArray ToBytes(std::string_view text) {
  const std::string bytes = Base64Decode(text);
  return TByteDynArray(bytes.begin(), bytes.end());
}

}  // namespace

std::string_view TSoapAnswer::Utf8() const {
  const Output* o = First();
  return o ? o->text : std::string_view();
}
String TSoapAnswer::Text() const { return FromUtf8(Utf8()); }

std::string TSoapAnswer::TakeUtf8() && {
  Impl& m = *impl_;
  const std::string_view text = Utf8();
  const std::less_equal<const char*> not_after;
  const bool in_body = !text.empty() && not_after(m.body.data(), text.data()) &&
                       not_after(text.data() + text.size(), m.body.data() + m.body.size());
  std::string out;
  if (in_body) {
    // The in-place parse left the text in the body, which the document does
    // not own: the text moves to the body's front and the body leaves.
    m.doc.reset();
    std::memmove(m.body.data(), text.data(), text.size());
    m.body.resize(text.size());
    out = std::move(m.body);
  } else if (!text.empty()) {
    const auto joined = std::find_if(m.joined.begin(), m.joined.end(),
                                     [&](const std::string& s) { return s.data() == text.data(); });
    // Neither in the body nor joined: the parser decoded a body of another
    // encoding into a buffer of its own.
    out = joined != m.joined.end() ? std::move(*joined) : std::string(text);
  }
  m.outputs.clear();
  m.joined.clear();
  m.doc.reset();
  m.body.clear();
  return out;
}
int32_t TSoapAnswer::Int() const { return ToInt("result", Utf8()); }
bool TSoapAnswer::Bool() const { return ToBool("result", Utf8()); }
TByteDynArray TSoapAnswer::Bytes() const { return ToBytes(Utf8()); }

std::string_view TSoapAnswer::Utf8(std::string_view name) const {
  const Output* o = Find(name);
  return o ? o->text : std::string_view();
}
String TSoapAnswer::Text(std::string_view name) const { return FromUtf8(Utf8(name)); }
int32_t TSoapAnswer::Int(std::string_view name) const { return ToInt(name, Utf8(name)); }
bool TSoapAnswer::Bool(std::string_view name) const { return ToBool(name, Utf8(name)); }
TByteDynArray TSoapAnswer::Bytes(std::string_view name) const { return ToBytes(Utf8(name)); }

}  // namespace hr
