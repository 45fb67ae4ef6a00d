/*
 * Checks HRWebServiceSoap through its real transport: a call travels over a THTTPRIO to a
 * SoapTestServer, which gives the scripted answer and records the request. A test therefore
 * scripts first, calls next and reads the recorded request last. Fixture tests get a fresh server,
 * transport and bound service; the factory and trace tests build their own, because they look at
 * how GetHRWebServiceSoap configures, owns or rejects a transport. Many request bodies are
 * compared as whole strings, which pins element order, namespace and escaping.
 */
#include "client/hr_web_service.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/soap/testing/soap_test_server.h"

namespace hr {
namespace {

using std::chrono::milliseconds;

// Compared byte for byte with what the client sends, so an extra space or line break here fails
// each test that uses BodyOf.
constexpr const char* kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
constexpr const char* kEnvelopeEnd = "</soap:Body></soap:Envelope>";

std::string BodyOf(std::string_view operation_element) {
  return kEnvelopeStart + std::string(operation_element) + kEnvelopeEnd;
}

// The server before the transport, so the transport goes first.
class HRWebServiceTest : public ::testing::Test {
 protected:
  // False selects plain address mode instead of WSDL mode. The service gets a bare pointer; rio_
  // remains the owner.
  void SetUp() override { service_ = GetHRWebServiceSoap(false, server_.Address(), rio_.get()); }

  // The message of the failure of call, or "no error".
  static std::string FailureOf(const std::function<void()>& call) {
    // Only exceptions derived from std::exception become a message; another type passes on to the
    // test framework. A call that succeeds gives "no error", so an absent failure shows as an
    // ordinary text mismatch.
    try {
      call();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }

  SoapTestServer server_;
  std::unique_ptr<THTTPRIO> rio_ = std::make_unique<THTTPRIO>();
  // Declared last, so it is released first, while the transport it was bound to still exists.
  std::shared_ptr<HRWebServiceSoap> service_;
};

// The SOAPAction value carries its own quotation marks, and the element pasword is part of the
// wire text, so its spelling must match exactly.
TEST_F(HRWebServiceTest, LoginGoesOutInTheServiceWireForm) {
  server_.Answer("Login", "17");
  EXPECT_EQ(service_->Login(u"admin", u"secret"), 17);
  const RecordedRequest r = server_.LastRequest();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, SoapTestServer::kPath);
  EXPECT_EQ(r.Header("SOAPAction"), "\"Corvanetix WebService/Login\"");
  EXPECT_EQ(r.Header("Content-Type"), "text/xml; charset=utf-8");
  EXPECT_EQ(r.Header("User-Agent"), "Borland SOAP 1.2");
  EXPECT_EQ(r.body, BodyOf("<Login xmlns=\"Corvanetix WebService\"><user>admin</user>"
                           "<pasword>secret</pasword></Login>"));
}

TEST_F(HRWebServiceTest, TypedOperationsSendTheirParametersInOrderAndReadTheirResult) {
  // The calls return text so that strings, a boolean and bytes fit one table: SaveFile gives "yes"
  // or "no", and GetFileFormSvc gives its bytes as characters.
  const struct {
    const char* operation;
    const char* answer;
    std::function<std::string(HRWebServiceSoap&)> call;  // the result, as UTF-8 text
    const char* children;                               // of the operation element
  } cases[] = {
      {"GetColor", "clBlue", [](HRWebServiceSoap& s) { return ToUtf8(s.GetColor(1)); }, "<Code>1</Code>"},
      {"D_GetCodeLabel", "Laden", [](HRWebServiceSoap& s) { return ToUtf8(s.D_GetCodeLabel(-2, u"000136")); },
       "<LanguageIndex>-2</LanguageIndex><FuncCode>000136</FuncCode>"},
      {"DecryptStr", "1", [](HRWebServiceSoap& s) { return ToUtf8(s.DecryptStr(u"IS68")); }, "<S>IS68</S>"},
      {"D_ExecuteQueryWithNoFielInfo", "packet",
       [](HRWebServiceSoap& s) { return ToUtf8(s.D_ExecuteQueryWithNoFielInfo(u"U0VM\r\n2011XE1")); },
       "<sqlText>U0VM&#13;\n2011XE1</sqlText>"},
      {"ExecuteScalar", "SOFTTITLE x",
       [](HRWebServiceSoap& s) { return ToUtf8(s.ExecuteScalar(u"SOFTTITLE", u"")); },
       "<aCommandText>SOFTTITLE</aCommandText><connString></connString>"},
      {"GetApplicationId", "app-7", [](HRWebServiceSoap& s) { return ToUtf8(s.GetApplicationId()); }, ""},
      {"SaveFile", "true",
       [](HRWebServiceSoap& s) { return std::string(s.SaveFile({1, 2, 3}, u"S9") ? "yes" : "no"); },
       "<FieBin>AQID</FieBin><SessionID>S9</SessionID>"},
      {"GetFileFormSvc", "aGk=",
       [](HRWebServiceSoap& s) {
         // Held in a variable because begin and end must come from the same array; two calls would
         // mix iterators of separate results.
         const TByteDynArray b = s.GetFileFormSvc(u"a.cll", u"Rpt");
         return std::string(b.begin(), b.end());
       },
       "<FileName>a.cll</FileName><Folder>Rpt</Folder>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    server_.Answer(c.operation, c.answer);
    const std::string result = c.call(*service_);
    const RecordedRequest r = server_.LastRequest();
    EXPECT_EQ(r.Header("SOAPAction"), "\"Corvanetix WebService/" + std::string(c.operation) + "\"");
    EXPECT_EQ(r.body, BodyOf("<" + std::string(c.operation) + " xmlns=\"Corvanetix WebService\">" +
                             c.children + "</" + c.operation + ">"));
    // Most rows expect the answer text itself. Two are decoded by the client: "true" becomes the
    // boolean shown as "yes", and the base64 text "aGk=" becomes the two bytes of "hi".
    const std::string expected = std::string(c.operation) == "SaveFile"         ? "yes"
                                 : std::string(c.operation) == "GetFileFormSvc" ? "hi"
                                                                                : c.answer;
    EXPECT_EQ(result, expected);
  }
}

TEST_F(HRWebServiceTest, TextKeepsMarkupAndNonAsciiBothWays) {
  // The text already holds an escaped ampersand, whose own ampersand must be escaped again to come
  // back unchanged. The last character is two units in the String but one four-byte sequence in
  // UTF-8.
  const String sent = u"<a href=\"x\">&amp;</a> 张三 'q'\t\r\n\U0001F600";
  server_.Answer("DecryptStr", "<结果> & \"ok\"");
  EXPECT_EQ(service_->DecryptStr(sent), u"<结果> & \"ok\"");
  const RecordedRequest r = server_.LastRequest();
  EXPECT_EQ(r.Param("S"), ToUtf8(sent));
  // The raw body is checked as well, since different spellings can decode to the same parameter.
  // The carriage return goes out as a character reference because an XML parser turns a literal CR
  // LF into a single LF.
  EXPECT_NE(r.body.find("<S>&lt;a href=\"x\"&gt;&amp;amp;&lt;/a&gt; \xe5\xbc\xa0\xe4\xb8\x89 'q'\t&#13;\n"
                        "\xf0\x9f\x98\x80</S>"),
            std::string::npos)
      << r.body;
}

TEST_F(HRWebServiceTest, QueryAnswerComesAsItsUtf8TextBesideTheContract) {
  const std::shared_ptr<IInvokable> found = service_->QueryInterface(HRQueryAnswerText::IID);
  // These checks must stop the test before the cast: static_pointer_cast verifies nothing at run
  // time, so the interface identifier has to prove the type first.
  ASSERT_TRUE(found);
  ASSERT_EQ(found->InterfaceId(), HRQueryAnswerText::IID);
  const auto text = std::static_pointer_cast<HRQueryAnswerText>(found);
  // The lookup works from either side and leads back to the same pointers, while an unknown
  // identifier yields null instead of an exception.
  EXPECT_EQ(text->QueryInterface(HRWebServiceSoap::IID), service_);
  EXPECT_EQ(text->QueryInterface(HRQueryAnswerText::IID), text);
  EXPECT_EQ(service_->QueryInterface(TGUID("00000000-0000-0000-0000-000000000001")), nullptr);

  service_.reset();  // the answer's reference keeps the service
  const std::string answer = "<ROW N=\"\xe5\xbc\xa0\xe4\xb8\x89\"/> & \xf0\x9f\x98\x80\r\n";
  server_.Answer("D_ExecuteQueryWithNoFielInfo", answer);
  EXPECT_EQ(text->D_ExecuteQueryWithNoFielInfo(u"U0VM\r\n2011XE1"), answer);
  EXPECT_EQ(server_.LastRequest().body,
            BodyOf("<D_ExecuteQueryWithNoFielInfo xmlns=\"Corvanetix WebService\">"
                   "<sqlText>U0VM&#13;\n2011XE1</sqlText></D_ExecuteQueryWithNoFielInfo>"));
}

TEST_F(HRWebServiceTest, BooleanResults) {
  // XML Schema allows both the words and the digits for a boolean, so all four spellings must be
  // read.
  for (const auto& [text, value] : {std::pair{"true", true}, {"false", false}, {"1", true}, {"0", false}}) {
    server_.Answer("GetIsOracle", text);
    EXPECT_EQ(service_->GetIsOracle(), value) << text;
  }
  // An operation without parameters is still written with a separate closing tag, not as a
  // self-closing element.
  EXPECT_EQ(server_.LastRequest().body, BodyOf("<GetIsOracle xmlns=\"Corvanetix WebService\"></GetIsOracle>"));
}

TEST_F(HRWebServiceTest, OperationsWithSeveralOutputs) {
  // Outputs are scripted by element name: the return value sits under the operation's name plus
  // Result, the further outputs under names of their own.
  server_.AnswerOutputs("ExecuteNonQueryMuti", {{"ExecuteNonQueryMutiResult", "3"}, {"ErroString", "none"}});
  String result, error;
  service_->ExecuteNonQueryMuti(u"UPDATE", u"", result, error);
  EXPECT_EQ(result, u"3");
  EXPECT_EQ(error, u"none");

  // One answer mixes text, base64 and a number: "AQI=" decodes to the bytes 1 and 2, "42" to the
  // count.
  server_.AnswerOutputs("D_ExecuteCatchQueryWithFielInfo", {{"D_ExecuteCatchQueryWithFielInfoResult", "p"},
                                                            {"FieldList", "AQI="},
                                                            {"ExeId", "E5"},
                                                            {"RecCount", "42"}});
  TByteDynArray fields;
  String exe_id;
  int32_t count = 0;
  service_->D_ExecuteCatchQueryWithFielInfo(u"SELECT", 1, result, fields, exe_id, count);
  EXPECT_EQ(result, u"p");
  EXPECT_EQ(fields, (TByteDynArray{1, 2}));
  EXPECT_EQ(exe_id, u"E5");
  EXPECT_EQ(count, 42);
  EXPECT_EQ(server_.LastRequest().Params(),
            (std::vector<std::pair<std::string, std::string>>{{"sqlText", "SELECT"}, {"ReturnWithFieldInfo", "1"}}));

  server_.AnswerOutputs("GetTableAlarmMsg", {{"IsConstrain", "1"}, {"Result", "locked"}});
  int32_t constrained = 0;
  service_->GetTableAlarmMsg(u"A01", 2, u"A0188", u"7", constrained, result);
  EXPECT_EQ(constrained, 1);
  EXPECT_EQ(result, u"locked");
  EXPECT_EQ(server_.LastRequest().Params(),
            (std::vector<std::pair<std::string, std::string>>{
                {"TableName", "A01"}, {"ChgType", "2"}, {"KeyFields", "A0188"}, {"KeyValues", "7"}}));

  // fields still holds 1 and 2 from the earlier call, so this also shows that an output is
  // replaced, not appended to: "/w==" gives the single byte 0xFF.
  server_.AnswerOutputs("D_GetFieldDataSet", {{"FieldList", "/w=="}});
  service_->D_GetFieldDataSet(u"A01", fields);
  EXPECT_EQ(fields, (TByteDynArray{0xFF}));
}

TEST_F(HRWebServiceTest, EveryOtherOperationIsReachableWithGenericArguments) {
  using Generic = TSoapAnswer (HRWebServiceSoap::*)(const TSoapParams&);
// Pairs a method pointer with its own name, so the two cannot drift apart. The trailing comma lets
// entries stand side by side, and an operation without the generic signature fails to compile in
// this table.
#define HR_CASE(name) {&HRWebServiceSoap::name, #name},
  const std::pair<Generic, const char*> operations[] = {
      HR_CASE(GetCommonKey) HR_CASE(Authorize) HR_CASE(RecRemoteIP) HR_CASE(EncryptStr)
      HR_CASE(ExecuteNonQuery) HR_CASE(WriteEvent) HR_CASE(D_GetLookDataSet) HR_CASE(D_GetLookList)
      HR_CASE(D_GetLookListEdit) HR_CASE(D_GetClobFieldDataSet) HR_CASE(D_GetNextPackeg)
      HR_CASE(D_CloseConnect) HR_CASE(D_GetDeptString_All) HR_CASE(D_GetDeptString)
      HR_CASE(D_GetChildDeptString) HR_CASE(D_HaveRight) HR_CASE(GetFuncRightList)
      HR_CASE(GetFuncRightList_1) HR_CASE(GetFuncList) HR_CASE(D_GetFuncLabel) HR_CASE(D_GetGradesOfBM)
      HR_CASE(D_ExecuteScalar) HR_CASE(D_AnaSQL) HR_CASE(D_ExecChgProj) HR_CASE(D_ReadOnlyDept)
      HR_CASE(SetGwInterview) HR_CASE(WriteGWAnlysis) HR_CASE(AddRole) HR_CASE(AutoChangPassWord)
      HR_CASE(GetDeptRightStr) HR_CASE(GetDeptRightStr_All) HR_CASE(GetClassRightStr)
      HR_CASE(GetRecordRightStr) HR_CASE(RefreshSubTable) HR_CASE(GetNeedAddToGZ) HR_CASE(GetNeedDelFromGZ)
      HR_CASE(SetKHRYRelation) HR_CASE(GetGZYM) HR_CASE(GetTableSelectRight) HR_CASE(GetTableFilter)
      HR_CASE(GetTableEditRight) HR_CASE(GetTableDeleteRight) HR_CASE(GetTableInsertRight)
      HR_CASE(LogMessageEvent) HR_CASE(LogErrorEvent) HR_CASE(GetWebUrl) HR_CASE(SendEmail)
      HR_CASE(SendResume) HR_CASE(DE_ExecuteWithQuery) HR_CASE(GetFieldSetting) HR_CASE(GetOrderSetting)
      HR_CASE(RefreshSessin) HR_CASE(DoChgDept) HR_CASE(RefreshDeptTempTable) HR_CASE(SaveFileToSvc)
      HR_CASE(DelFileOnSvr) HR_CASE(SaveTrainsFile) HR_CASE(SaveTrainsFileAppend) HR_CASE(GetTrainsFile)
      HR_CASE(GetTrainsFileList) HR_CASE(DelTrainsFile) HR_CASE(GetClientFile) HR_CASE(GetClientFile_Zip)
      HR_CASE(GetClientFileToZip) HR_CASE(GetClientFileSize) HR_CASE(GetFieldProj) HR_CASE(GetBlobField)
      HR_CASE(GetEmailSubject) HR_CASE(GetFlowId) HR_CASE(DecodeQ) HR_CASE(SetFindPrimaryTables)
      HR_CASE(SetDataOpen) HR_CASE(SetDataClose) HR_CASE(DoDeptToOther) HR_CASE(DoEmpToOther)
      HR_CASE(CheckTowTablesColumn) HR_CASE(WriteToA01Chg)};
#undef HR_CASE
  // Of the 93 operations 16 have typed methods, which leaves 77 for this table. Adding a generic
  // operation means adding an entry and raising the total.
  ASSERT_EQ(std::size(operations), 93u - 16u);
  for (const auto& [method, name] : operations) {
    SCOPED_TRACE(name);
    server_.Answer(name, name);
    // The outer parentheses are needed because .* binds less tightly than the call. The two
    // arguments are arbitrary: a generic method sends the list it is given, in order.
    const TSoapAnswer answer = ((*service_).*method)({{"sqlText", String(u"x")}, {"Code", int32_t{5}}});
    EXPECT_EQ(answer.Text(), FromUtf8(name));
    const RecordedRequest r = server_.LastRequest();
    EXPECT_EQ(r.operation, name);
    EXPECT_EQ(r.body, BodyOf("<" + std::string(name) + " xmlns=\"Corvanetix WebService\">"
                             "<sqlText>x</sqlText><Code>5</Code></" + name + ">"));
  }
}

TEST_F(HRWebServiceTest, FailedCallsRaiseTheFaultTheStatusOrTheTransportError) {
  server_.Fault("Login", "Login failed: unknown user");
  // An HTML page with status 500 holds no SOAP fault, so the message must come from the HTTP
  // status.
  server_.Reply("GetColor", {.status = 500, .body = "<html>boom</html>", .content_type = "text/html"});
  server_.Reply("GetApplicationId", {.body = "late", .delay = milliseconds(5000)});
  EXPECT_EQ(FailureOf([&] { service_->Login(u"x", u"y"); }), "Login failed: unknown user");
  EXPECT_EQ(FailureOf([&] { service_->GetColor(0); }), "HTTP error 500: Internal Server Error");

  // Set after SetUp has bound the service, since binding writes its own receive limit. The
  // scripted answer waits 5000 ms, well past these 200 ms.
  rio_->HTTPWebNode()->ReceiveTimeout = 200;
  try {
    service_->GetApplicationId();
    ADD_FAILURE() << "no timeout";
  } catch (const ETransportError& e) {
    EXPECT_TRUE(e.TimedOut());
    EXPECT_STREQ(e.what(), "receive timeout: no answer within 200 ms");
  }

  std::string gone_url;
  {
    // Destroyed at the end of this block, which leaves a URL with no server behind it.
    SoapTestServer gone;
    gone_url = gone.Url();
  }
  rio_->SetURL(FromUtf8(gone_url));
  try {
    service_->GetApplicationId();
    ADD_FAILURE() << "connected";
  } catch (const ETransportError& e) {
    // Both failures raise the same exception type, so TimedOut is what tells an expired limit from
    // a failed connection.
    EXPECT_FALSE(e.TimedOut());
  }
}

TEST_F(HRWebServiceTest, KeepsTheConnectionBetweenCalls) {
  server_.Answer("GetApplicationId", "a");
  server_.Answer("GetColor", "clRed");
  service_->GetApplicationId();
  service_->GetColor(0);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The client's port identifies its TCP connection: equal ports mean the second call reused the
  // first one's.
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

TEST_F(HRWebServiceTest, ServiceOfAFreedTransportFailsCleanly) {
  server_.Answer("GetApplicationId", "a");
  auto owner = std::make_unique<TComponent>();
  // Owned by the component, so resetting owner deletes the transport while the service reference
  // is still held.
  THTTPRIO* owned = new THTTPRIO(owner.get());
  auto service = GetHRWebServiceSoap(false, server_.Address(), owned);
  EXPECT_EQ(service->GetApplicationId(), u"a");
  owned->DetachHTTPWebNode();
  owned->DetachConverter();
  owner.reset();
  // The call must end in an exception, not in use of the deleted transport; the request count of 1
  // shows it did not reach the server.
  EXPECT_EQ(FailureOf([&] { service->GetApplicationId(); }),
            "the remote-invocation object of this interface has been freed");
  EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST(HRWebServiceFactory, DefaultAddressesAndModes) {
  THTTPRIO rio;
  // An earlier WSDL location is planted to show that address mode clears it.
  rio.SetWSDLLocation(u"http://old/?wsdl");
  GetHRWebServiceSoap(false, u"", &rio);
  EXPECT_EQ(rio.URL(), u"http://localhost/HRWebApp1/NoLogin/HRWebService.asmx");
  EXPECT_EQ(rio.WSDLLocation(), u"");

  THTTPRIO wsdl;
  // WSDL mode fills in the location, service and port, and leaves URL empty.
  GetHRWebServiceSoap(true, u"", &wsdl);
  EXPECT_EQ(wsdl.WSDLLocation(), u"http://localhost/HRWebApp1/NoLogin/HRWebService.asmx?wsdl");
  EXPECT_EQ(wsdl.Service(), u"HRWebService");
  EXPECT_EQ(wsdl.Port(), u"HRWebServiceSoap");
  EXPECT_EQ(wsdl.URL(), u"");

  THTTPRIO given;
  GetHRWebServiceSoap(false, u"http://10.0.0.5:8080/svc", &given);
  EXPECT_EQ(given.URL(), u"http://10.0.0.5:8080/svc");
}

TEST(HRWebServiceFactory, MadeTransportLivesWithTheReference) {
  SoapTestServer server;
  server.Answer("GetApplicationId", "own");
  auto service = GetHRWebServiceSoap(false, server.Address(), nullptr);
  EXPECT_EQ(service->GetApplicationId(), u"own");
  EXPECT_EQ(server.LastRequest().Header("User-Agent"), "Borland SOAP 1.2");
  service.reset();  // frees the transport (the sanitizer build sees a leak otherwise)
}

TEST(HRWebServiceFactory, GivenTransportKeepsItsOwnSettingsAndLosesTheServiceOnes) {
  SoapTestServer server;
  server.Answer("GetApplicationId", "app");
  TComponent client;
  THTTPRIO* rio = new THTTPRIO(&client);
  THTTPReqResp& http = *rio->HTTPWebNode();
  http.Name = u"HTTPWebNode_42";
  http.UserName = u"web";
  http.Password = u"pw";
  int64_t received = 0, posted = 0;
  http.OnReceivingData = [&](int64_t n, int64_t) { received = n; };
  http.OnPostingData = [&](int64_t n, int64_t) { posted = n; };
  // From here on the values differ from the service's own, so that each one the binding overwrites
  // shows afterwards.
  http.MaxSinglePostSize = 1;
  http.Agent = u"other";
  rio->Converter()->Encoding = u"UTF-16";
  http.UseUTF8InHeader = false;
  http.ConnectTimeout = http.SendTimeout = http.ReceiveTimeout = 1;
  rio->SetWSDLLocation(u"http://old/?wsdl");

  const auto service = GetHRWebServiceSoap(false, server.Address(), rio);
  // 1073741824 is 1024 cubed. The connect and send limits of 180000 ms are 3 minutes, the receive
  // limit of 6000000 ms is 100 minutes.
  EXPECT_EQ(http.MaxSinglePostSize, 1073741824);
  EXPECT_EQ(http.Agent, u"Borland SOAP 1.2");
  EXPECT_EQ(rio->Converter()->Encoding, u"UTF-8");
  EXPECT_TRUE(http.UseUTF8InHeader);
  EXPECT_EQ(http.ConnectTimeout, 180000);
  EXPECT_EQ(http.SendTimeout, 180000);
  EXPECT_EQ(http.ReceiveTimeout, 6000000);
  EXPECT_EQ(rio->URL(), server.Address());
  EXPECT_EQ(rio->WSDLLocation(), u"");
  // Name, credentials and event handlers belong to the host and must survive the binding; the byte
  // counts below show that the handlers still fire.
  EXPECT_EQ(http.Name, u"HTTPWebNode_42");
  EXPECT_EQ(http.UserName, u"web");
  EXPECT_EQ(http.Password, u"pw");
  EXPECT_EQ(service->GetApplicationId(), u"app");
  EXPECT_GT(received, 0);
  EXPECT_GT(posted, 0);
  EXPECT_EQ(rio->Owner(), &client);
}

TEST(HRWebServiceFactory, FailedBindingLeavesTheGivenTransportAsItWas) {
  TComponent client;
  THTTPRIO* rio = new THTTPRIO(&client);
  rio->Name = u"RIO";
  rio->HTTPWebNode()->Agent = u"mine";
  // Taking the converter away is what makes the binding fail.
  rio->DetachConverter();
  EXPECT_THROW(GetHRWebServiceSoap(false, u"http://127.0.0.1:1/x", rio), ESOAPError);
  // The owner still holds just the given transport: the failed attempt neither deleted it nor left
  // another component behind.
  ASSERT_EQ(client.ComponentCount(), 1);
  EXPECT_EQ(client.Components(0), rio);
  EXPECT_EQ(rio->Name, u"RIO");
  EXPECT_EQ(rio->HTTPWebNode()->Agent, u"mine");
  EXPECT_EQ(rio->URL(), u"");
}

TEST(HRWebServiceFactory, RegisteredWithTheServiceNamespaceActionAndStyle) {
  RegisterHRWebServiceSoap();
  const auto intf = InvRegistry().Find(HRWebServiceSoap::IID);
  ASSERT_TRUE(intf);
  EXPECT_EQ(intf->name_space, "Corvanetix WebService");
  EXPECT_EQ(intf->wsdl_encoding, "utf-8");
  // The placeholder gives way to the operation's name, which yields the SOAPAction header checked
  // in the Login test.
  EXPECT_EQ(intf->default_soap_action, "Corvanetix WebService/%operationName%");
  EXPECT_EQ(intf->options, TIntfInvokeOptions{ioDocument});
}

TEST(HRWebServiceTrace, MasksThePasswordOfLogin) {
  SoapTestServer server;
  server.Answer("Login", "5");
  std::string trace;
  // The handler captures a local string by reference, so it has to be removed before the test
  // ends.
  SetHRWebServiceTrace([&](std::string_view text) { trace += text; });
  GetHRWebServiceSoap(false, server.Address(), nullptr)->Login(u"admin", u"T0pSecret");
  SetHRWebServiceTrace(nullptr);
  EXPECT_NE(trace.find("<user>admin</user><pasword>***</pasword>"), std::string::npos) << trace;
  EXPECT_NE(trace.find("<LoginResult>5</LoginResult>"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("T0pSecret"), std::string::npos);
}

}  // namespace
}  // namespace hr
