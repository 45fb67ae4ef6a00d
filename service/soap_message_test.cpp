/*
 * Checks the SOAP message code with literal XML: equivalent calls must parse alike, bad requests
 * must raise the right fault code, and reply texts must survive escaping. Replies are read back
 * with pugixml instead of being compared as whole strings.
 */
#include "service/soap_message.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

namespace hr {
namespace {

// Both bodies carry the same call, so one set of expectations fits both. "a&b" has to come out of
// the entity and of the CDATA section alike.
TEST(SoapMessageTest, ReadsTheCallWhateverThePrefixes) {
  const char* bodies[] = {
      // the client's own form: default namespace on the operation
      R"(<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"><SOAP-ENV:Body><Login xmlns="Corvanetix WebService"><user>demo</user><pasword>a&amp;b</pasword></Login></SOAP-ENV:Body></SOAP-ENV:Envelope>)",
      // a toolkit's form: prefixed operation and parameters, a header, CDATA
      R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" xmlns:ns="Corvanetix WebService"><s:Header/><s:Body><ns:Login><ns:user>demo</ns:user><ns:pasword><![CDATA[a&b]]></ns:pasword></ns:Login></s:Body></s:Envelope>)",
  };
  for (const char* body : bodies) {
    const SoapCall call = ParseSoapCall(body);
    EXPECT_EQ(call.operation, "Login");
    // A wrong count ends the test here, before the results of Find are dereferenced.
    ASSERT_EQ(call.params.size(), 2u) << body;
    EXPECT_EQ(*call.Find("user"), "demo");
    EXPECT_EQ(*call.Find("pasword"), "a&b");
    EXPECT_EQ(call.Find("other"), nullptr);
  }
}

TEST(SoapMessageTest, FaultsSayWhoIsToBlame) {
  struct Case {
    const char* body;
    FaultCode code;
  };
  // In order: broken XML, no namespace, the SOAP 1.2 namespace, an empty body, a Body outside the
  // envelope's namespace, and a service namespace without its blank.
  const Case cases[] = {
      {"<x", FaultCode::kClient},
      {"<Envelope/>", FaultCode::kClient},
      {R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope"/>)", FaultCode::kVersionMismatch},
      {R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"><e:Body/></e:Envelope>)", FaultCode::kClient},
      {R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"><Body><Login xmlns="Corvanetix WebService"/></Body></e:Envelope>)", FaultCode::kClient},
      {R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"><e:Body><Login xmlns="CorvanetixWebService"/></e:Body></e:Envelope>)", FaultCode::kClient},
  };
  for (const Case& c : cases) {
    try {
      ParseSoapCall(c.body);
      // Reached only when parsing raised nothing, which is a failure too.
      ADD_FAILURE() << c.body;
    } catch (const SoapFault& fault) {
      EXPECT_EQ(fault.code(), c.code) << c.body;
    }
  }
}

TEST(SoapMessageTest, ResponseAndFaultCarryTheirTextsEscaped) {
  // The carriage return survives only if it is written as a character reference, since an XML
  // parser turns a bare CR LF into one LF.
  const std::string text = "<DATAPACKET a=\"1&2\"/>\r\n张";
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(SoapResponse("GetColor", text).c_str()));
  const auto response = doc.document_element().child("soap:Body").child("GetColorResponse");
  EXPECT_STREQ(response.attribute("xmlns").value(), "Corvanetix WebService");
  EXPECT_EQ(std::string(response.child_value("GetColorResult")), text);

  // Loading again discards the first tree, so response must not be used from here on.
  ASSERT_TRUE(doc.load_string(SoapFaultMessage(FaultCode::kServer, "a < b").c_str()));
  const auto fault = doc.document_element().child("soap:Body").child("soap:Fault");
  EXPECT_STREQ(fault.child_value("faultcode"), "soap:Server");
  EXPECT_STREQ(fault.child_value("faultstring"), "a < b");
}

}  // namespace
}  // namespace hr
