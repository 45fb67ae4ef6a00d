/*
 * Checks how a THTTPRIO that was given a description's location, not a service URL, finds out
 * where to send its calls. One test server plays both parts: it answers GET with a description
 * assembled by the functions below and POST with prepared operation answers. It records the
 * requests, so the tests can tell from the order of methods and paths when a description was read
 * and which address was used. Each rio is declared before the service made with it, since the
 * service gets only a pointer to it and has to go first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/hr_web_service.h"
#include "platform/soap/soap.h"
#include "platform/soap/testing/soap_test_server.h"

namespace hr {
namespace {

constexpr const char* kDescriptionQuery = "?wsdl";
// Where the description sends calls: not the path it was read from, so a call
// arriving here proves the address came out of the document.
constexpr const char* kPortPath = "/elsewhere/HRPort.asmx";
// The second port has a path of its own, so a change of port is visible in the path of the next
// POST.
constexpr const char* kBackupPath = "/backup/HRPort.asmx";

// A description with the usual names behind unusual prefixes: the WSDL
// namespace is the default one, the SOAP 1.1 binding's prefix is "s11", and
// "soap" stands for the SOAP 1.2 binding, so only matching by namespace URI
// finds the right address.
std::string Description(const std::string& services) {
  // The literal begins directly with the XML declaration, because nothing may come before it in a
  // document. The services are placed inside the root and so inherit its default namespace without
  // needing a prefix.
  return R"(<?xml version="1.0" encoding="utf-8"?>
<definitions xmlns="http://schemas.xmlsoap.org/wsdl/" xmlns:s11="http://schemas.xmlsoap.org/wsdl/soap/"
             xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap12/" xmlns:tns="Corvanetix WebService"
             targetNamespace="Corvanetix WebService">
  <portType name="HRWebServiceSoap"/>
)" + services + "</definitions>";
}

// The arguments are pasted in without escaping, so names and URLs must not contain quotes,
// ampersands or angle brackets. addresses may hold several elements, as the main description's
// does.
std::string Port(const std::string& name, const std::string& addresses) {
  return "<port name=\"" + name + "\" binding=\"tns:HRWebServiceSoap\">" + addresses + "</port>";
}

// The documentation element comes before the ports, so the search for a port has to pass over a
// sibling of another kind.
std::string Service(const std::string& name, const std::string& ports) {
  return "<service name=\"" + name + "\"><documentation>HR</documentation>" + ports + "</service>";
}

std::string Address11(const std::string& url) { return "<s11:address location=\"" + url + "\"/>"; }
std::string Address12(const std::string& url) { return "<soap:address location=\"" + url + "\"/>"; }

// The right service and port among decoys that share part of their names.
std::string GoodDescription(const SoapTestServer& server) {
  // Every decoy has its own path, so a wrong match shows in the request. The first service has a
  // port of the wanted name, the SOAP 1.2 port's name begins with the wanted one, and in the right
  // port the SOAP 1.2 address comes first, so taking the first address element would lead to
  // "/wrong/prefix".
  return Description(
      Service("HRWebServiceOther", Port("HRWebServiceSoap", Address11(server.Url("/other/service")))) +
      Service("HRWebService",
              Port("HRWebServiceSoap12", Address12(server.Url("/wrong/soap12"))) +
                  Port("HRWebServiceSoap",
                       Address12(server.Url("/wrong/prefix")) + Address11(server.Url(kPortPath))) +
                  Port("Backup", Address11(server.Url(kBackupPath)))));
}

// Returns "no error" when the call succeeds, which none of the expected messages begins with, so a
// missing exception fails the comparison.
std::string MessageOfCall(HRWebServiceSoap& service) {
  try {
    service.GetApplicationId();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

class WsdlModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Reply("GET", {.body = GoodDescription(server_)});
    server_.Answer("GetApplicationId", "app-1");
    server_.Answer("Login", "42");
  }
  String Location(const char* query = kDescriptionQuery) const {
    return server_.Address(std::string(SoapTestServer::kPath) + query);
  }
  // The same address as Location, as a std::string for comparing with error messages.
  std::string Where(const char* query = kDescriptionQuery) const {
    return server_.Url(std::string(SoapTestServer::kPath) + query);
  }
  // The methods and paths the server saw, in order.
  std::vector<std::string> Seen() const {
    std::vector<std::string> seen;
    for (const RecordedRequest& r : server_.Requests()) seen.push_back(r.method + " " + r.path);
    return seen;
  }

  SoapTestServer server_;
};

TEST_F(WsdlModeTest, CallsGoToThePortAddressOfADescriptionReadOnce) {
  THTTPRIO rio;
  // A direct address is set first to show that asking for the service by description clears it;
  // otherwise the calls below would go to "/direct".
  rio.SetURL(server_.Address("/direct"));
  const auto service = GetHRWebServiceSoap(true, Location(), &rio);
  EXPECT_EQ(rio.URL(), u"");

  EXPECT_EQ(service->GetApplicationId(), u"app-1");
  EXPECT_EQ(service->Login(u"demo", u"pw"), 42);
  EXPECT_EQ(service->GetApplicationId(), u"app-1");
  const std::string get = std::string("GET ") + SoapTestServer::kPath + kDescriptionQuery;
  const std::string post = std::string("POST ") + kPortPath;
  // Three calls of two operations follow a single GET, so the address found is kept for the rio
  // and not for each operation.
  EXPECT_EQ(Seen(), (std::vector<std::string>{get, post, post, post}));
  EXPECT_EQ(server_.Requests()[0].Header("User-Agent"), "Borland SOAP 1.2");
  // Request 0 is the GET and request 1 the first GetApplicationId, so index 2 is Login. The
  // parameter name is matched exactly as spelled here.
  EXPECT_EQ(server_.Requests()[2].Param("pasword"), "pw");

  // Each change of what names the address reads the description again, once.
  struct Change {
    const char* what;
    std::function<void()> apply;
    const char* query;  // of the description's location
    const char* post_path;
  };
  // The rows share one rio and build on each other, so their order matters. The second undoes the
  // first, and the last still has the "?WSDL" location from the third and the port from the
  // second. The third changes only the case of the query, which is enough to count as a new
  // location.
  const std::vector<Change> changes = {
      {"port", [&] { rio.SetPort(u"Backup"); }, kDescriptionQuery, kBackupPath},
      {"port back", [&] { rio.SetPort(u"HRWebServiceSoap"); }, kDescriptionQuery, kPortPath},
      {"location", [&] { rio.SetWSDLLocation(Location("?WSDL")); }, "?WSDL", kPortPath},
      {"service", [&] { rio.SetService(u"HRWebServiceOther"); }, "?WSDL", "/other/service"},
  };
  for (const Change& change : changes) {
    // Clearing before the change means that a read made by the setter itself would be counted too.
    // The two calls that follow must then show one GET and two POSTs.
    server_.ClearRequests();
    change.apply();
    EXPECT_EQ(service->GetApplicationId(), u"app-1") << change.what;
    EXPECT_EQ(service->GetApplicationId(), u"app-1") << change.what;
    const std::string again = std::string("POST ") + change.post_path;
    EXPECT_EQ(Seen(), (std::vector<std::string>{
                          std::string("GET ") + SoapTestServer::kPath + change.query, again, again}))
        << change.what;
  }

  // An address given outright wins and needs no description.
  server_.ClearRequests();
  rio.SetURL(server_.Address("/direct"));
  EXPECT_EQ(service->GetApplicationId(), u"app-1");
  EXPECT_EQ(Seen(), std::vector<std::string>{"POST /direct"});
}

TEST_F(WsdlModeTest, ADescriptionThatCannotBeUsedFailsTheCallAndNamesWhy) {
  // A correct service and port, for the cases where something other than these is at fault.
  const std::string service_port = Service("HRWebService", Port("HRWebServiceSoap", Address11(server_.Url(kPortPath))));
  struct Case {
    const char* what;
    TestReply reply;
    // Only the beginning of the message is compared, so a case may stop where the parser's or
    // transport's own wording starts, as " cannot be read: " does.
    std::string message;  // after "the service description at LOCATION"
  };
  // Most cases spoil one thing in an otherwise usable description. The single space as a location
  // is trimmed to nothing and so counts as missing. The document type case cuts off the XML
  // declaration after its "?>" and puts a new one with a DOCTYPE in front. The oversized case adds
  // 16 MiB of spaces after the root, which is still well-formed XML, so only its size can be the
  // reason for refusing it.
  const std::vector<Case> cases = {
      {"no such service",
       {.body = Description(Service("HRWebServiceSoap", Port("HRWebServiceSoap", Address11(server_.Url(kPortPath)))))},
       " has no service \"HRWebService\""},
      {"no such port",
       {.body = Description(Service("HRWebService", Port("HRWebServiceSoap12", Address11(server_.Url(kPortPath)))))},
       " has no port \"HRWebServiceSoap\" in service \"HRWebService\""},
      {"a SOAP 1.2 address only",
       {.body = Description(Service("HRWebService", Port("HRWebServiceSoap", Address12(server_.Url(kPortPath)))))},
       " has no SOAP 1.1 address (soap:address location) for port \"HRWebServiceSoap\" in service \"HRWebService\""},
      {"an empty location",
       {.body = Description(Service("HRWebService", Port("HRWebServiceSoap", Address11(" "))))},
       " has no SOAP 1.1 address (soap:address location) for port \"HRWebServiceSoap\" in service \"HRWebService\""},
      {"an address that is not http",
       {.body = Description(Service("HRWebService", Port("HRWebServiceSoap", Address11("file:///etc/passwd"))))},
       " gives port \"HRWebServiceSoap\" the address \"file:///etc/passwd\", which is not an http or https address"},
      {"elements outside the WSDL namespace",
       {.body = "<definitions>" + service_port + "</definitions>"},
       " is not a WSDL 1.1 document (its root is \"definitions\")"},
      {"not XML",
       {.body = "HRWebService: POST SOAP 1.1 requests here", .content_type = "text/plain"},
       " is not well-formed XML ("},
      {"a document type",
       {.body = "<?xml version=\"1.0\"?><!DOCTYPE definitions [<!ENTITY e \"x\">]>" +
                Description(service_port).substr(Description(service_port).find("?>") + 2)},
       " declares a document type, which is not accepted"},
      {"HTTP 404", {.status = 404, .body = "gone", .content_type = "text/plain"},
       " cannot be read: HTTP error 404: Not Found"},
      {"an answer cut short", {.body = Description(service_port), .cut_after = 30}, " cannot be read: "},
      {"more than 16 MiB", {.body = Description(service_port) + std::string(size_t{16} << 20, ' ')},
       " cannot be read: "},
  };
  for (const Case& c : cases) {
    server_.Reply("GET", c.reply);
    server_.ClearRequests();
    // A new rio for each case, so that no address or setting is carried over from the one before.
    THTTPRIO rio;
    const auto service = GetHRWebServiceSoap(true, Location(), &rio);
    const std::string expected = "the service description at " + Where() + c.message;
    const std::string message = MessageOfCall(*service);
    EXPECT_EQ(message.substr(0, expected.size()), expected) << c.what << ": " << message;
    // One GET and no POST: a description that cannot be used is not asked for again within the
    // call, and the operation is not sent anywhere else.
    EXPECT_EQ(Seen(), std::vector<std::string>{std::string("GET ") + SoapTestServer::kPath + kDescriptionQuery})
        << c.what;
  }
}

TEST_F(WsdlModeTest, AFailedReadIsNotKept) {
  server_.Reply("GET", {.status = 503, .body = "later", .content_type = "text/plain"});
  THTTPRIO rio;
  const auto service = GetHRWebServiceSoap(true, Location(), &rio);
  EXPECT_THROW(service->GetApplicationId(), ESOAPHTTPError);
  server_.Reply("GET", {.body = GoodDescription(server_)});
  // The same service and rio are used again, so this succeeds only if the failed read left nothing
  // behind that blocks a new one.
  EXPECT_EQ(service->GetApplicationId(), u"app-1");
  EXPECT_EQ(server_.LastRequest().path, kPortPath);
}

TEST_F(WsdlModeTest, ALocationThatIsNotHttpIsNeverFetched) {
  // The first two locations carry the server's real port, so an attempt to fetch them over HTTP
  // would be recorded. They have a wrong scheme and no scheme; the third has the right scheme but
  // no host.
  const std::string port = std::to_string(server_.Port());
  for (const std::string& location : std::vector<std::string>{
           "ftp://127.0.0.1:" + port + "/d?wsdl", "127.0.0.1:" + port + "/d?wsdl", "http:///d?wsdl",
           "file:///etc/hosts"}) {
    THTTPRIO rio;
    const auto service = GetHRWebServiceSoap(true, FromUtf8(location), &rio);
    EXPECT_EQ(MessageOfCall(*service),
              "the service description location \"" + location + "\" is not an http or https address");
  }
  // Checked after the loop, so it covers all the locations together: neither a GET nor a POST was
  // made for them.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

}  // namespace
}  // namespace hr
