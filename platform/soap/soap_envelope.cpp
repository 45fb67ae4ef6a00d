/*
 * Writes a request into one string in a single pass. BuildSoapRequest estimates the length,
 * reserves it, then appends the fixed start, the operation element with its parameters and the
 * fixed end. ValueWriter picks the wire form by the type a parameter holds, and both strings and
 * the namespace pass through AppendXmlText. Operation and parameter names are written as they
 * stand, so they must already be valid XML names.
 */
#include "platform/soap/soap_envelope.h"

#include <cstdio>
#include <string>

#include "platform/base64/base64.h"

namespace hr {
namespace {

constexpr std::string_view kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
constexpr std::string_view kEnvelopeEnd = "</soap:Body></soap:Envelope>";

struct ValueWriter {
  std::string& out;
  void operator()(const String& text) const { AppendXmlText(out, ToUtf8(text)); }
  void operator()(int32_t value) const { out += std::to_string(value); }
  void operator()(bool value) const { out += value ? "true" : "false"; }
  void operator()(const TByteDynArray& bytes) const {
    // The codec breaks its lines for the request framing; on the wire
    // base64Binary goes in one piece.
    const std::string text = Base64Encode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    for (char c : text)
      if (c != '\r' && c != '\n') out += c;
  }
};

// Only an estimate: a UTF-16 unit takes at most 3 bytes in UTF-8, but escaping can add more, and
// the string then simply grows. 200 bytes give 66 * 4 + 4 = 268, exactly their base64 length; 12
// covers the 11 characters of -2147483648.
size_t SizeHint(const TSoapValue& value) {
  if (const auto* text = std::get_if<String>(&value)) return text->size() * 3;
  if (const auto* bytes = std::get_if<TByteDynArray>(&value)) return bytes->size() / 3 * 4 + 4;
  return 12;
}

}  // namespace

void AppendXmlText(std::string& out, std::string_view utf8, bool attribute) {
  // For "a<b" the loop copies "a" and "&lt;" at i = 1 and sets plain to 2; the append after the
  // loop adds "b".
  size_t plain = 0;  // start of the run not yet copied
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    std::string_view entity;
    char reference[8];
    switch (c) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"':
        if (attribute) entity = "&quot;";
        break;
      default:
        // A parser turns a raw CR into LF, and a raw tab or LF in an attribute into a space, so
        // these go out as references, CR as "&#13;".
        if (c < 0x20 && (attribute || (c != '\t' && c != '\n'))) {
          const int n = std::snprintf(reference, sizeof reference, "&#%d;", c);
          entity = std::string_view(reference, static_cast<size_t>(n));
        }
    }
    if (entity.empty()) continue;
    out.append(utf8, plain, i - plain);
    out += entity;
    plain = i + 1;
  }
  out.append(utf8, plain);
}

std::string BuildSoapRequest(std::string_view name_space, const TSoapCall& call) {
  // The 20 covers the 14 characters of markup around the operation; the 5 per parameter is the
  // brackets and slash of its two tags.
  size_t size = kEnvelopeStart.size() + kEnvelopeEnd.size() + 2 * call.operation.size() +
                name_space.size() + 20;
  for (const TSoapParam& p : call.params) size += 2 * p.name.size() + 5 + SizeHint(p.value);
  std::string out;
  out.reserve(size);
  out += kEnvelopeStart;
  out += '<';
  out += call.operation;
  out += " xmlns=\"";
  AppendXmlText(out, name_space, true);
  out += "\">";
  for (const TSoapParam& p : call.params) {
    out += '<';
    out += p.name;
    out += '>';
    std::visit(ValueWriter{out}, p.value);
    out += "</";
    out += p.name;
    out += '>';
  }
  out += "</";
  out += call.operation;
  out += '>';
  out += kEnvelopeEnd;
  return out;
}

}  // namespace hr
