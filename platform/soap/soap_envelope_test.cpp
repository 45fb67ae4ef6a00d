/*
 * Pins the request document byte by byte, then checks its meaning. The first tests compare whole
 * documents, base64 length and single escapes with fixed strings; the last one parses built
 * documents with pugixml and compares the text read back with the text sent, so an escape that
 * looks plausible but does not survive parsing is caught too.
 */
#include "platform/soap/soap_envelope.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace hr {
namespace {

TEST(SoapEnvelope, RequestHasTheOperationElementAndOneChildPerParameterInOrder) {
  // The parameters cover the four value types. The bytes FF 00 41 split into the 6-bit groups 63,
  // 48, 1, 1, which base64 writes as "/wBB".
  const TSoapCall call{"SaveFile",
                       {{"FieBin", TByteDynArray{0xFF, 0x00, 0x41}},
                        {"SessionID", String(u"s1")},
                        {"Count", int32_t{-12}},
                        {"Flag", true},
                        {"Off", false}}};
  EXPECT_EQ(BuildSoapRequest("Corvanetix WebService", call),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
            "<SaveFile xmlns=\"Corvanetix WebService\">"
            "<FieBin>/wBB</FieBin><SessionID>s1</SessionID><Count>-12</Count><Flag>true</Flag>"
            "<Off>false</Off></SaveFile></soap:Body></soap:Envelope>");
  // Without parameters the operation still gets a start and an end tag, not the short
  // empty-element form.
  EXPECT_EQ(BuildSoapRequest("urn:x", {"GetIsOracle", {}}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
            "<GetIsOracle xmlns=\"urn:x\"></GetIsOracle></soap:Body></soap:Envelope>");
}

TEST(SoapEnvelope, LongByteArraysGoOutAsOneLineOfBase64) {
  const TByteDynArray bytes(200, 0x5A);
  const std::string doc = BuildSoapRequest("n", {"Op", {{"B", bytes}}});
  const size_t start = doc.find("<B>") + 3;
  const std::string text = doc.substr(start, doc.find("</B>") - start);
  // 200 bytes make 67 groups of three, the last one padded, and 67 * 4 = 268 characters.
  EXPECT_EQ(text.size(), 268u);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
}

TEST(SoapEnvelope, EscapesTextAndAttributeValues) {
  // The quote, tab and LF are the characters whose treatment depends on the attribute flag: they
  // stay as they are in text and are escaped in an attribute.
  const struct {
    const char* text;
    bool attribute;
    const char* escaped;
  } cases[] = {
      {"a<b&c>d", false, "a&lt;b&amp;c&gt;d"},
      {"]]>", false, "]]&gt;"},
      {"\"quoted\" 'single'", false, "\"quoted\" 'single'"},
      {"tab\tlf\ncr\r", false, "tab\tlf\ncr&#13;"},
      {"\x01\x1f", false, "&#1;&#31;"},
      {"\xe6\x8f\x90\xe7\xa4\xba", false, "\xe6\x8f\x90\xe7\xa4\xba"},
      {"a \"b\"\t<c>", true, "a &quot;b&quot;&#9;&lt;c&gt;"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    // The leading "x" shows that the function appends and leaves what was there alone.
    std::string out = "x";
    AppendXmlText(out, c.text, c.attribute);
    EXPECT_EQ(out, std::string("x") + c.escaped) << c.text;
  }
}

// What the server's parser reads back must be exactly what was sent, also for
// line ends and control characters.
TEST(SoapEnvelope, ParsersReadBackTheTextThatWasSent) {
  // Starts at 1, so NUL is not among the characters tested.
  std::string every_control;
  for (char c = 1; c < 0x20; ++c) every_control += c;
  // The last text already looks escaped; it comes back unchanged only if its ampersands are
  // escaped again.
  const String texts[] = {
      u"SELECT * FROM A01 WHERE A0101 = '\u5F20\u4E09' AND X < 3 && Y > 4",
      u"line1\r\nline2\rline3\n",
      FromUtf8(every_control),
      u"\U0001F600 astral",
      u"&amp; stays literal &#13;",
  };
  for (const String& text : texts) {
    const std::string doc = BuildSoapRequest("Corvanetix WebService", {"Op", {{"S", text}}});
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_buffer(doc.data(), doc.size()));
    // Envelope, then Body, then the operation element.
    const pugi::xml_node op = parsed.document_element().first_child().first_child();
    EXPECT_STREQ(op.name(), "Op");
    EXPECT_STREQ(op.attribute("xmlns").value(), "Corvanetix WebService");
    EXPECT_EQ(FromUtf8(op.child("S").text().get()), text);
  }
}

}  // namespace
}  // namespace hr
