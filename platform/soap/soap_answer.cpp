// Reading an answer: the received bytes are parsed where they lie and the
// outputs are views into them, so a result of many megabytes is converted to
// the caller's text once and copied nowhere else.
//
// A large answer is a small envelope around one long text (a query's packet).
// Then the envelope without that text, the frame, is parsed on its own, and
// the text in pieces on several threads (soap_answer_pieces.cpp), straight to
// the body's front where TakeUtf8 wants it. An answer of another shape, or in
// another encoding than UTF-8, is parsed in one piece.
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>

#include "platform/base64/base64.h"
#include "platform/soap/soap_answer_pieces.h"
#include "platform/soap/soap_answer_stream.h"
#include "platform/soap/soap_call.h"
#include "platform/soap/soap_errors.h"

namespace hr {

struct TSoapAnswer::Output {
  std::string_view name;
  std::string_view text;
};

struct TSoapAnswer::Impl {
  std::string body;
  std::string frame;  // what doc was parsed from when the long text was read apart
  pugi::xml_document doc;
  std::vector<Output> outputs;
  std::deque<std::string> joined;  // texts that arrived in several pieces
  bool sink_took_text = false;

  bool ReadApart(const TSoapAnswerOptions& options, const TSoapAnswerStream* stream);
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

// Document types are parsed only to be refused: no entity of the answer is
// ever declared, expanded or fetched.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_doctype;

// The first element in the SOAP body; none when the body is empty. Throws
// for what is not a SOAP answer.
pugi::xml_node ResponseOf(const pugi::xml_document& doc) {
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype)
      throw ESOAPError("the answer declares a document type, which is not accepted");
  const pugi::xml_node envelope = doc.document_element();
  if (LocalName(envelope) != "Envelope") throw ESOAPError("the answer is not a SOAP envelope");
  const pugi::xml_node soap_body = Child(envelope, "Body");
  if (!soap_body) throw ESOAPError("the answer has no SOAP body");
  return FirstElement(soap_body);
}

bool IsUtf8Name(std::string_view name) {
  return name.size() == 5 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 't' && (name[2] | 0x20) == 'f' &&
         name[3] == '-' && name[4] == '8';
}

// The output element whose one piece of text starts at `text` in the frame.
pugi::xml_node OutputAt(const pugi::xml_node& response, const char* text) {
  for (pugi::xml_node n = response.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    int pieces = 0;
    bool there = false;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      pieces += IsText(c);
      there = there || (c.type() == pugi::node_pcdata && c.value() == text);
    }
    if (there) return pieces == 1 ? n : pugi::xml_node();
  }
  return {};
}

}  // namespace

// Reads an answer with one long text as its frame and that text apart; false,
// with the body untouched, when the answer is not one. A fault or anything odd
// is left to the parse of the whole answer, which says what is wrong.
bool TSoapAnswer::Impl::ReadApart(const TSoapAnswerOptions& options, const TSoapAnswerStream* stream) {
  // Where the sink took the text made in the body, the body holds its
  // characters from the front, and the bytes before the text are kept apart.
  std::optional<TSoapTextInBody> made;
  if (stream) made = stream->TextInBody();
  if (!made && stream && stream->ChangedBody() && !stream->GaveBackPages()) return false;  // read once put back
  const std::string_view received = body;
  const std::string_view start = made ? made->before : received;
  // Any other encoding the parser converts before it reads.
  const bool utf8 = start.starts_with("\xEF\xBB\xBF") || (start.size() > 1 && start[0] == '<' && start[1] != '\0');
  if (!utf8) return false;
  std::optional<soap_pieces::TextSpan> span;
  if (!made) {
    span = soap_pieces::FindLongText(received, options.split_bytes);
  } else if (made->min_bytes == std::max<size_t>(options.split_bytes, 1) &&
             soap_pieces::LastTextEnd(received, made->end, made->min_bytes) == made->end) {
    // The stream found the text's start as FindLongText does, and no '<'
    // before its end; no later end is the long text's.
    span = soap_pieces::TextSpan{made->begin, made->end};
  }
  if (!span) return false;
  // One byte of text where the long one was: the frame's parse puts a text
  // node there only if the text lies directly in an element.
  frame.reserve(received.size() - (span->end - span->begin) + 1);
  frame.assign(start.substr(0, span->begin)).append(1, 'x').append(received.substr(span->end));
  const auto abandon = [this] {
    doc.reset();
    frame = std::string();
    return false;
  };
  const unsigned frame_options = kParseOptions | pugi::parse_declaration;  // to see the encoding it names
  if (!doc.load_buffer_inplace(frame.data(), frame.size(), frame_options, pugi::encoding_auto)) return abandon();
  const pugi::xml_node declaration = doc.first_child();
  if (declaration.type() == pugi::node_declaration) {
    const std::string_view encoding = declaration.attribute("encoding").value();
    if (!encoding.empty() && !IsUtf8Name(encoding)) return abandon();
  }
  pugi::xml_node response;
  try {
    response = ResponseOf(doc);
  } catch (const ESOAPError&) {
    return abandon();
  }
  if (!response || LocalName(response) == "Fault") return abandon();
  const pugi::xml_node holder = OutputAt(response, frame.data() + span->begin);
  if (!holder) return abandon();

  const bool took = stream && holder == FirstElement(response) && stream->Took(span->begin, span->end);
  std::string_view text;
  if (made) {
    if (!took) return abandon();
    text = received.substr(0, made->chars);
  } else if (stream && stream->GaveBackPages()) {
    // The text is no longer in the body: the sink's work stands for it, read
    // as its first characters, or the answer is read again once it is back.
    if (!took) return abandon();
    text = joined.emplace_back(stream->Head());
  } else {
    const std::optional<size_t> length = soap_pieces::ReadLongText(body, *span, options);
    if (!length) return abandon();
    text = std::string_view(body.data(), *length);
  }
  for (pugi::xml_node n = response.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) outputs.push_back({LocalName(n), n == holder ? text : TextOf(n, joined)});
  sink_took_text = took;
  return true;
}

TSoapAnswer::TSoapAnswer() : impl_(std::make_unique<Impl>()) {}
TSoapAnswer::TSoapAnswer(TSoapAnswer&&) noexcept = default;
TSoapAnswer& TSoapAnswer::operator=(TSoapAnswer&&) noexcept = default;
TSoapAnswer::~TSoapAnswer() = default;

TSoapAnswer::TSoapAnswer(std::string body, int http_status)
    : TSoapAnswer(std::move(body), http_status, TSoapAnswerOptions()) {}

TSoapAnswer::TSoapAnswer(std::string body, int http_status, const TSoapAnswerOptions& options)
    : TSoapAnswer(std::move(body), http_status, options, nullptr) {}

TSoapAnswer::TSoapAnswer(std::string body, int http_status, const TSoapAnswerOptions& options,
                         const TSoapAnswerStream* stream)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.body = std::move(body);
  if (m.body.empty()) throw ESOAPError("the answer is empty");
  if (stream && stream->ChangedBody()) {
    if (m.ReadApart(options, stream)) return;
    stream->PutBack(m.body);
    stream = nullptr;  // what the sink made is not this answer's
  }
  if (m.ReadApart(options, stream)) return;
  const pugi::xml_parse_result parsed =
      m.doc.load_buffer_inplace(m.body.data(), m.body.size(), kParseOptions, pugi::encoding_auto);
  if (!parsed) soap_pieces::RaiseNotWellFormed(parsed.description(), static_cast<size_t>(parsed.offset));
  const pugi::xml_node response = ResponseOf(m.doc);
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
    if (text.data() != m.body.data()) std::memmove(m.body.data(), text.data(), text.size());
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
  m.sink_took_text = false;
  m.joined.clear();
  m.doc.reset();
  m.frame.clear();
  m.body.clear();
  return out;
}
bool TSoapAnswer::SinkTookText() const { return impl_->sink_took_text; }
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
