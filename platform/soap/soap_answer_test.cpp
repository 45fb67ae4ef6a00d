/*
 * Checks how TSoapAnswer turns a SOAP answer's bytes into texts, numbers and byte arrays, and how
 * it refuses what it cannot read. Most tests run a table of bodies, built by Envelope, through the
 * constructor, where parsing, faults and refusals happen, and then ask the accessors for the
 * outputs. The reading in pieces is compared, through Read, with the reading of the same body
 * under default options. The last test goes through ReadSoapAnswer instead, where the HTTP status
 * has a say too.
 */
#include <gtest/gtest.h>

#include "platform/soap/soap.h"

namespace hr {
namespace {

// The declaration at its front is exactly 38 characters long, and tests below drop it with
// substr(38). If it changes, those numbers must change with it, or they cut into the envelope's
// tag.
std::string Envelope(std::string_view body_content) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
         std::string(body_content) + "</soap:Body></soap:Envelope>";
}

// With no name given, the accessors read the response element's first child. Character data and
// CDATA sections are joined into one text ("a", "<b>" and "c" give "a<b>c"), and an output that is
// nil or not there reads as empty instead of raising.
TEST(SoapAnswer, SingleOutputIsTheOnlyChildWhateverItsName) {
  const struct {
    std::string body;
    const char* text;
  } cases[] = {
      {Envelope("<LoginResponse xmlns=\"Corvanetix WebService\"><LoginResult>17</LoginResult>"
                "</LoginResponse>"),
       "17"},
      {Envelope("<m:GetColorResponse xmlns:m=\"Corvanetix WebService\"><m:Anything>clRed</m:Anything>"
                "</m:GetColorResponse>"),
       "clRed"},
      {"<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
       "<SOAP-ENV:Header><h>x</h></SOAP-ENV:Header><SOAP-ENV:Body><R><r>header skipped</r></R>"
       "</SOAP-ENV:Body></SOAP-ENV:Envelope>",
       "header skipped"},
      {Envelope("<R><r>&lt;DATAPACKET Version=&quot;2.0&quot;&gt;&amp;&#13;&#x41;</r></R>"),
       "<DATAPACKET Version=\"2.0\">&\rA"},
      {Envelope("<R><r>a<![CDATA[<b>]]>c</r></R>"), "a<b>c"},
      {Envelope("<R><r xsi:nil=\"true\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/></R>"),
       ""},
      {Envelope("<R/>"), ""},
      {Envelope("<R><r>\xe6\x8f\x90\xe7\xa4\xba</r></R>"), "\xe6\x8f\x90\xe7\xa4\xba"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const TSoapAnswer answer(c.body);
    EXPECT_EQ(answer.Utf8(), c.text);
    EXPECT_EQ(answer.Text(), FromUtf8(c.text));
  }
}

// Where there are two outputs, the first is the one taken, and the second goes with the rest of
// the answer.
TEST(SoapAnswer, TakenTextIsTheSingleOutputAndLeavesTheAnswerEmpty) {
  // The envelope as UTF-16LE with a byte-order mark: the parser decodes it
  // into a buffer of its own, outside the body.
  std::string utf16 = "\xFF\xFE";
  // Each byte becomes one UTF-16LE unit by adding a zero high byte, which is right for code points
  // up to U+00FF: E9 becomes E9 00, that is U+00E9, expected back as the UTF-8 bytes C3 A9. The
  // declaration is left out because it names utf-8.
  for (const char c : Envelope("<R><r>caf\xE9 &amp; co</r></R>").substr(38)) utf16 += {c, '\0'};
  const struct {
    std::string body;
    const char* text;
  } cases[] = {
      {Envelope("<R><r>&lt;ROW N=&quot;\xe5\xbc\xa0&quot;/&gt;&#13;</r><s>second</s></R>"),
       "<ROW N=\"\xe5\xbc\xa0\"/>\r"},
      {Envelope("<R><r>a<![CDATA[<b>]]>c&amp;</r></R>"), "a<b>c&"},
      {utf16, "caf\xc3\xa9 & co"},
      {Envelope("<R/>"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TSoapAnswer answer(c.body);
    EXPECT_EQ(std::move(answer).TakeUtf8(), c.text);
    // The answer is used after the move on purpose: it must be left with no outputs and an empty
    // text, not merely in some valid state.
    EXPECT_EQ(answer.Count(), 0u);
    EXPECT_EQ(answer.Utf8(), "");
  }
}

// White space around a value is ignored, and an output that is not there reads as 0. An empty text
// is false to Bool.
TEST(SoapAnswer, ConvertsIntegersBooleansAndBytes) {
  const auto one = [](std::string_view text) { return TSoapAnswer(Envelope("<R><r>" + std::string(text) + "</r></R>")); };
  EXPECT_EQ(one("42").Int(), 42);
  // The least 32-bit value is still read; 2147483648, one past the greatest, is among the
  // malformed texts below.
  EXPECT_EQ(one(" -2147483648\n").Int(), -2147483648);
  EXPECT_EQ(one("+7").Int(), 7);
  EXPECT_EQ(TSoapAnswer(Envelope("<R/>")).Int(), 0);
  for (const char* t : {"true", "1", " true "}) EXPECT_TRUE(one(t).Bool()) << t;
  for (const char* t : {"false", "0", ""}) EXPECT_FALSE(one(t).Bool()) << t;
  // The digits '/', 'w', 'B', 'B' stand for 63, 48, 1 and 1, whose 24 bits are FF 00 41. A zero
  // byte in the middle must not end the result.
  EXPECT_EQ(one("/wBB").Bytes(), (TByteDynArray{0xFF, 0x00, 0x41}));
  EXPECT_EQ(one("/wBB\r\nQUJD").Bytes(), (TByteDynArray{0xFF, 0x00, 0x41, 'A', 'B', 'C'}));

  const struct {
    const char* text;
    // Chooses the conversion that must raise: Bool where true, Int otherwise. Bool goes by case,
    // so "True" is refused though "true" is read, and Int refuses "4x" rather than stopping at 4.
    bool boolean;
  } malformed[] = {{"4x", false}, {"2147483648", false}, {"1.5", false}, {"yes", true}, {"True", true}};
  for (const auto& m : malformed) {
    SCOPED_TRACE(m.text);
    if (m.boolean)
      EXPECT_THROW(one(m.text).Bool(), ESOAPError);
    else
      EXPECT_THROW(one(m.text).Int(), ESOAPError);
  }
}

TEST(SoapAnswer, NamedOutputsAreFoundByLocalName) {
  const TSoapAnswer answer(Envelope(
      "<D_ExecuteCatchQueryWithFielInfoResponse xmlns=\"Corvanetix WebService\">"
      "<D_ExecuteCatchQueryWithFielInfoResult>packet</D_ExecuteCatchQueryWithFielInfoResult>"
      "<FieldList>AQI=</FieldList><x:ExeId xmlns:x=\"y\">E1</x:ExeId><RecCount>12</RecCount>"
      "</D_ExecuteCatchQueryWithFielInfoResponse>"));
  // Only the response element's direct children count as outputs.
  EXPECT_EQ(answer.Count(), 4u);
  EXPECT_EQ(answer.Text("D_ExecuteCatchQueryWithFielInfoResult"), u"packet");
  // 'A', 'Q', 'I' are 0, 16 and 8, so with one '=' of padding the result is the two bytes 1 and 2.
  EXPECT_EQ(answer.Bytes("FieldList"), (TByteDynArray{1, 2}));
  EXPECT_EQ(answer.Text("ExeId"), u"E1");
  EXPECT_EQ(answer.Int("RecCount"), 12);
  EXPECT_FALSE(answer.Has("Missing"));
  // A missing output and an empty one give the same text; only Has tells them apart.
  EXPECT_EQ(answer.Text("Missing"), u"");
}

// Covers both shapes of a fault: faultcode and faultstring of SOAP 1.1, and Code/Value and
// Reason/Text of SOAP 1.2. Where there is no fault string, the message is made up around the code.
TEST(SoapAnswer, FaultsRaiseTheirFaultString) {
  const struct {
    std::string body;
    const char16_t* message;
    const char16_t* code;
  } cases[] = {
      {Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Server was unable to "
                "process request. --&gt; no table</faultstring><detail/></soap:Fault>"),
       u"Server was unable to process request. --> no table", u"soap:Server"},
      {"<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body><env:Fault>"
       "<env:Code><env:Value>env:Receiver</env:Value></env:Code><env:Reason><env:Text xml:lang=\"en\">"
       "gone</env:Text></env:Reason></env:Fault></env:Body></env:Envelope>",
       u"gone", u"env:Receiver"},
      {Envelope("<soap:Fault><faultcode>soap:Client</faultcode></soap:Fault>"),
       u"the server answered with a SOAP fault (soap:Client)", u"soap:Client"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    try {
      // The fault is raised by the constructor, so no answer object ever exists for one; the 500
      // given here must come back from HttpStatus.
      TSoapAnswer answer(c.body, 500);
      ADD_FAILURE() << "no fault";
    } catch (const ESOAPFault& f) {
      EXPECT_EQ(f.Message(), c.message);
      EXPECT_EQ(f.FaultCode(), c.code);
      EXPECT_EQ(f.HttpStatus(), 500);
    }
  }
}

// The envelope cut at 120 characters ends just after the '<' of <R>: declaration, envelope tag and
// body tag take 38 + 70 + 11 = 119.
TEST(SoapAnswer, RefusesWhatIsNotASoapAnswer) {
  const struct {
    std::string body;
    // Only the start is compared. For plain text it stops after "not ", so that either refusal, no
    // envelope or no well-formed XML, will do.
    const char* message_start;
  } cases[] = {
      {"", "the answer is empty"},
      {"<html><body>Service Unavailable</body></html>", "the answer is not a SOAP envelope"},
      {"Service Unavailable", "the answer is not "},
      {Envelope("<R><r>cut").substr(0, 120), "the answer is not well-formed XML"},
      {"<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
       "<soap:Envelope xmlns:soap=\"s\"><soap:Body><R><r>&x;</r></R></soap:Body></soap:Envelope>",
       "the answer declares a document type"},
      {"<soap:Envelope xmlns:soap=\"s\"><soap:Header/></soap:Envelope>", "the answer has no SOAP body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    try {
      TSoapAnswer answer(c.body);
      ADD_FAILURE() << "accepted";
    } catch (const ESOAPFault&) {
      // Faults have a handler of their own ahead of ESOAPError's, so that a refusal reported as a
      // server's fault fails the test.
      ADD_FAILURE() << "read as a fault";
    } catch (const ESOAPError& e) {
      // rfind from position 0 can match only at the very start, so this asks whether the message
      // begins with message_start.
      EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
    }
  }
}

// What reading body gives: its outputs' texts, or the kind of its failure;
// apart says whether output r came to the body's front (its long text was
// read in pieces).
struct Reading {
  std::string outcome;
  // Stays false for every failure, since those returns fill in the outcome alone.
  bool apart = false;
};

Reading Read(std::string body, const TSoapAnswerOptions& options) {
  // Noted before body is moved from. The move hands on the heap buffer, so an output whose data
  // starts at this address lies in the received body itself.
  const char* const front = body.data();
  try {
    TSoapAnswer answer(std::move(body), 500, options);
    std::string outcome = std::to_string(answer.Count()) + " [" + std::string(answer.Utf8()) + "]";
    // A missing output adds its bare name and an empty one adds "=[]", so the two differ in the
    // outcome.
    for (const char* name : {"a", "r", "c", "d", "x"})
      outcome += std::string(" ") + name + (answer.Has(name) ? "=[" + std::string(answer.Utf8(name)) + "]" : "");
    // Must come before TakeUtf8, which empties the answer.
    const bool apart = answer.Has("r") && answer.Utf8("r").data() == front;
    return {outcome + " taken [" + std::move(answer).TakeUtf8() + "]", apart};
  } catch (const ESOAPFault& f) {
    return {std::string("fault ") + f.what()};
  } catch (const ESOAPError& e) {
    // The message is kept up to its first '(', or whole if it has none, so what follows in
    // parentheses is not compared.
    const std::string message = e.what();
    return {"error " + message.substr(0, message.find('('))};
  }
}

std::string Times(int n, std::string_view s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(SoapAnswer, LongTextReadInPiecesReadsAsTheWholeAnswer) {
  const std::string packet =
      Times(3, "&lt;ROW A=&quot;x &amp; y&quot; B=&quot;\xe5\xbc\xa0&quot;/&gt;&#13;&#x4E2D;&#20013;");
  // 38 bytes repeated four times, 152 in all. Whole, it is a second long text beside the packet;
  // its first 80 bytes are under split_bytes, so r is still read apart.
  const std::string base64 = Times(4, "QUJD+/9zREVG\r\nR0hJ/KLM+nop&#13;\nUVJT\r\n");
  const std::string hex = Times(25, "0123456789ABCDEF");
  // References that are unfinished, unknown or out of range: &#x110000; is one past the last
  // Unicode code point, and "&am" has no semicolon.
  const std::string references = "&lt&gt;&bogus;&#;&#x;&#12a;&&amp;&#xZZ;&#99999999999;&#x110000;&am";
  const std::string bom = "\xEF\xBB\xBF";
  const auto one = [](std::string_view text) { return Envelope("<R><r>" + std::string(text) + "</r></R>"); };
  const auto undeclared = [](std::string body) { return body.substr(38); };  // without the XML declaration
  const struct {
    std::string body;
    bool apart;
  } cases[] = {
      {one(packet), true},
      {one(base64), true},
      {one(Times(8, "line\rnext\r\r\nlast\r \r")), true},
      {one(hex), true},
      {one(hex + "&amp;" + hex), true},
      {one("&#x" + std::string(300, '0') + "41;" + hex + "&#" + std::string(60, '0') + "65;" + hex), true},
      {one(references + " plain " + references + Times(9, " plain") + references), true},
      {one(Times(20, "ab" + bom + " c" + bom + " " + bom)), true},
      {one(bom + packet), true},
      {bom + undeclared(one(packet)), true},
      {Envelope("<R><a>first &amp; small</a><r>" + packet + "</r><c>a<![CDATA[<b>]]>c</c><d/></R>"), true},
      {Envelope("<R><a>first</a><r>" + packet + "</r>\r\n<c>" + base64.substr(0, 80) + "</c></R>"), true},
      // Left to the parse in one piece.
      {one(Times(9, "0123456789")), false},  // shorter than split_bytes
      {one(Times(30, "  \r\n\t ")), false},
      {Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" + packet + "</faultstring></soap:Fault>"),
       false},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + undeclared(one(Times(40, "caf\xE9 "))), false},
      {Envelope("<R><r>v</r><!-- a >" + packet + " --></R>"), false},
      {Envelope(packet + "<R><r>v</r></R>"), false},
      {Envelope("<R><r><x>" + packet + "</x></r></R>"), false},
      {Envelope("<R><r>" + packet + "<![CDATA[x]]></r></R>"), false},
      {Envelope("<R><r>" + packet + "</r><c>" + base64 + "</c></R>"), false},
      {Envelope("<R><r>" + packet + "<b/>" + base64 + "</r></R>"), false},
      {Envelope("<R><r a=\"x>" + packet + "\">v</r></R>"), false},
      {"<soap:Envelope xmlns:soap=\"s\"><soap:Header><h>" + packet + "</h></soap:Header><soap:Body><R><r>v</r></R>"
       "</soap:Body></soap:Envelope>", false},
      // Failures.
      {one(packet + std::string("\0 after a null", 14)), false},
      {Envelope("<R><r>" + packet + "</x></R>"), false},
      {"<!DOCTYPE e>" + undeclared(one(packet)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The yardstick for every combination below; the expected texts themselves are spelled out in
    // the tests above.
    const Reading whole = Read(c.body, {});
    // The smallest sizes are shorter than "&#13;" or a three-byte UTF-8 character, so cuts can
    // fall inside either; the largest exceeds every body here.
    for (const size_t piece_bytes : {1, 2, 3, 5, 8, 64, 300, 1 << 20}) {
      for (const unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece_bytes) + " on " + std::to_string(threads) + " threads");
        const Reading pieces = Read(c.body, {.split_bytes = 100, .piece_bytes = piece_bytes, .threads = threads});
        EXPECT_EQ(pieces.outcome, whole.outcome);
        EXPECT_EQ(pieces.apart, c.apart);
      }
    }
  }
}

// A fault in the body wins over the status, even over 200. Without one, an error status is raised
// even if the body is a well-formed answer.
TEST(SoapAnswer, HttpErrorsSayTheirStatusUnlessTheyCarryAFault) {
  const auto read = [](int status, std::string reason, std::string body,
                       std::vector<HttpHeader> headers = {}) -> std::string {
    try {
      ReadSoapAnswer(HttpResponse{status, std::move(reason), std::move(headers), std::move(body)});
    } catch (const ESOAPHTTPError& e) {
      EXPECT_EQ(e.StatusCode(), status);
      return std::string("http: ") + e.what();
    } catch (const ESOAPFault& e) {
      return std::string("fault: ") + e.what();
    }
    // No call below expects this, so an error status let through shows as a mismatch.
    return "no error";
  };
  EXPECT_EQ(read(500, "Internal Server Error", "<html/>"), "http: HTTP error 500: Internal Server Error");
  EXPECT_EQ(read(500, "Internal Server Error",
                 Envelope("<soap:Fault><faultstring>bad</faultstring></soap:Fault>")),
            "fault: bad");
  EXPECT_EQ(read(404, "Not Found", ""), "http: HTTP error 404: Not Found");
  EXPECT_EQ(read(500, "", Envelope("<R><r>1</r></R>")), "http: HTTP error 500");
  EXPECT_EQ(read(302, "Found", "", {{"Location", "http://other/"}}),
            "http: HTTP error 302: Found (to http://other/, not followed)");
  EXPECT_EQ(read(200, "OK", Envelope("<soap:Fault><faultstring>in 200</faultstring></soap:Fault>")),
            "fault: in 200");
}

}  // namespace
}  // namespace hr
