// The service over HTTP, in-process on a free port: every operation, the
// answer modes, threaded queries, lost sessions, faults, malformed requests,
// the description and many clients at once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <pugixml.hpp>
#include <thread>

#include "platform/base64/base64.h"
#include "engine/cell_document.h"
#include "platform/dataset/client_dataset.h"
#include "platform/text/text.h"
#include "service/demo_data.h"
#include "service/password.h"
#include "service/query_jobs.h"
#include "service/sqlite_util.h"
#include "service/service_test_support.h"

namespace hr::testing {
namespace {

// Test keys and a double-byte code page, so the envelope's conversion shows.
class ServiceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("HR_CIPHER_KEYS", "23456,12345,4321", 1);
    // The last argument lets these values replace any already set, so the results do not depend on
    // the shell that starts the tests.
    setenv("HR_ANSI_CODEPAGE", "CP936", 1);
    ResetAnsiCodePage();
  }
};
// The variable exists for its initializer, which registers the environment before main runs the
// tests. GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ServiceEnvironment);

// A DATAPACKET document as plain maps: the type of each field by its name, and the attributes of
// each row by theirs.
struct Packet {
  std::map<std::string, std::string> field_types;
  std::vector<std::map<std::string, std::string>> rows;
  // The name of the first field in document order, which the sorted map above does not keep.
  std::string first_field;
};

// Text that does not parse is recorded as a failure but does not stop the test; the packet may
// then have no rows. Callers therefore check the number of rows first or use at(), which throws
// instead of reading past the end.
Packet ReadPacket(const std::string& text) {
  Packet packet;
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(text.c_str())) << text.substr(0, 200);
  const auto root = doc.child("DATAPACKET");
  for (auto field : root.child("METADATA").child("FIELDS").children("FIELD")) {
    if (packet.first_field.empty()) packet.first_field = field.attribute("attrname").value();
    packet.field_types[field.attribute("attrname").value()] = field.attribute("fieldtype").value();
  }
  for (auto row : root.child("ROWDATA").children("ROW")) {
    auto& values = packet.rows.emplace_back();
    for (auto a : row.attributes()) values[a.name()] = a.value();
  }
  return packet;
}

class ServiceTest : public ::testing::Test {
 protected:
  explicit ServiceTest(ServiceOptions options = {}) : service_(options), caller_(service_.port()) {}

  // A status other than 200 fails the test but still returns the result, so a loop over cases goes
  // on to the next one.
  std::string Result(const std::string& op, const Params& params = {}) {
    const SoapAnswer answer = caller_.Call(op, params);
    EXPECT_EQ(answer.status, 200) << op << ": " << answer.fault_string;
    return answer.result;
  }
  // The number that Login answers is the session number for later envelopes. A text that is no
  // number makes stoi throw, which fails the test.
  int LoginDemo() { return std::stoi(Result("Login", {{"user", kDemoUser}, {"pasword", "demo"}})); }
  // The answer comes back as sent, still wrapped as the tag asks; pass it to Unwrap with the same
  // tag before reading a packet from it.
  std::string Query(int session, const std::string& sql, const char* tag) {
    return Result("D_ExecuteQueryWithNoFielInfo", {{"sqlText", Envelope(session, sql, tag)}});
  }

  // The service has to be declared before the caller, because members are built in this order and
  // the caller needs the port the service got.
  RunningService service_;
  SoapCaller caller_;
};

TEST_F(ServiceTest, LoginAnswersThePersonOnlyForTheRightPassword) {
  EXPECT_EQ(LoginDemo(), kDemoPerson);
  struct Case {
    const char* user;
    const char* password;
  };
  // An unknown name and a wrong password give the same "0", so the answer does not tell which of
  // the two was wrong. "DEMO" shows that the case of the name counts.
  for (const Case& c : {Case{"demo", "wrong"}, Case{"demo", ""}, Case{"nobody", "demo"},
                        Case{"", ""}, Case{"DEMO", "demo"}}) {
    EXPECT_EQ(Result("Login", {{"user", c.user}, {"pasword", c.password}}), "0")
        << c.user << "/" << c.password;
  }
}

TEST_F(ServiceTest, SimpleOperationsAnswerFromTheStore) {
  struct Case {
    const char* op;
    Params params;
    std::string expected;
  };
  // None of these needs a login. An unknown label code answers itself, as 999999 does, while an
  // unknown colour code answers an empty text. The title comes back behind the word that asked for
  // it.
  const Case cases[] = {
      {"DecryptStr", {{"S", "IS68"}}, "0"},
      {"DecryptStr", {{"S", "ISServerThread"}}, "0"},
      {"DecryptStr", {{"S", "anything else"}}, ""},
      {"D_GetCodeLabel", {{"LanguageIndex", "1"}, {"FuncCode", "000136"}}, "正在读取数据..."},
      {"D_GetCodeLabel", {{"LanguageIndex", "2"}, {"FuncCode", "000136"}}, "loading data..."},
      {"D_GetCodeLabel", {{"LanguageIndex", "1"}, {"FuncCode", "999999"}}, "999999"},
      {"GetColor", {{"Code", "0"}}, "clRed"},
      {"GetColor", {{"Code", "1"}}, "$00FF8000"},
      {"GetColor", {{"Code", "5"}}, ""},
      {"GetIsOracle", {}, "false"},
      {"GetApplicationId", {}, "HRDEMO-0001"},
      {"ExecuteScalar", {{"aCommandText", "SOFTTITLE"}, {"connString", ""}}, "SOFTTITLEHR Report Demo"},
  };
  for (const Case& c : cases) EXPECT_EQ(Result(c.op, c.params), c.expected) << c.op;
}

TEST_F(ServiceTest, EnvelopedScalarAnswersTheFirstValueForKnownSessionsOnly) {
  const auto scalar = [&](int session, const std::string& sql) {
    return Result("ExecuteScalar",
                  {{"aCommandText", Envelope(session, sql, "2011XE1")}, {"connString", ""}});
  };
  const std::string person = "select A0101 from A01Short where A0188=" + std::to_string(kDemoPerson);
  // The person is in the store, but the number becomes a session only through a login.
  EXPECT_EQ(scalar(kDemoPerson, person), "") << "not logged in yet";
  LoginDemo();
  EXPECT_EQ(scalar(kDemoPerson, person), "张伟");
  // The statement travels in the ANSI code page (CP936 here).
  EXPECT_EQ(scalar(kDemoPerson, "select A0188 from A01Short where A0101 = '李娜'"), "1004");
  // No row at all and a NULL value both answer an empty text, so a caller cannot tell them apart.
  EXPECT_EQ(scalar(kDemoPerson, "select A0188 from A01Short where A0188 < 0"), "");
  EXPECT_EQ(scalar(kDemoPerson, "select NULL"), "");
  // Further columns are ignored.
  EXPECT_EQ(scalar(kDemoPerson, "select 2.5, 'second'"), "2.5");
  // An SQL error travels as an ordinary result with status 200 and the prefix "SYS: ", not as a
  // SOAP fault.
  EXPECT_EQ(scalar(kDemoPerson, "select * from Missing"), "SYS: no such table: Missing");
}

TEST_F(ServiceTest, EveryModeTagCarriesTheSamePacket) {
  const int session = LoginDemo();
  const std::string sql =
      "select RPT_ID,RPT_NAME,CLL_FILE,RPT_CLASS,RPT_TYPE  FROM RPT_MANAGER where RPT_ID = 7";
  // Threads are off in this fixture, so "2011XE5" brings the packet itself and no ticket.
  for (const char* tag : {"2011XE4", "2011XE5", "2011XE1", "2012XE0"}) {
    const Packet packet = ReadPacket(Unwrap(Query(session, sql, tag), tag));
    // Stops the test here when the row is missing, since rows[0] below does not check.
    ASSERT_EQ(packet.rows.size(), 1u) << tag;
    EXPECT_EQ(packet.field_types.at("RPT_ID"), "i4");
    EXPECT_EQ(packet.field_types.at("RPT_NAME"), "string");
    EXPECT_EQ(packet.field_types.at("CLL_FILE"), "bin.hex");
    const auto& row = packet.rows[0];
    EXPECT_EQ(row.at("RPT_ID"), "7");
    EXPECT_EQ(row.at("RPT_NAME"), "Department Summary");
    // The blob is Base64 inside the attribute. What it decodes to is XML again, where the field
    // list is escaped once more, hence the references in the text searched for.
    const std::string cll = Base64Decode(row.at("CLL_FILE"));
    EXPECT_NE(cll.find("&lt;B&gt;Name;Dept;Salary;&lt;/B&gt;"), std::string::npos) << tag;
  }
}

TEST_F(ServiceTest, PacketsKeepNamesTypesAndNulls) {
  const int session = LoginDemo();
  const Packet people = ReadPacket(Query(session, "select * from A01Short order by A0188", "2011XE4"));
  ASSERT_EQ(people.rows.size(), 4u);
  EXPECT_EQ(people.field_types.at("SALARY"), "r8");
  EXPECT_EQ(people.field_types.at("PHOTO"), "bin.hex");
  EXPECT_EQ(people.rows[0].at("A0101"), "张伟");
  EXPECT_EQ(people.rows[2].at("DEPT_NAME"), "R&D");
  // The length is given because the bytes contain a NUL, at which a plain literal would end; the
  // seven bytes are 0x89, P, N, G, 0, 1 and 0xFF.
  EXPECT_EQ(Base64Decode(people.rows[1].at("PHOTO")), std::string("\x89PNG\0\x01\xFF", 7));
  EXPECT_EQ(people.rows[3].count("DEPT_NAME"), 0u) << "NULL is a missing attribute";

  const Packet roster = ReadPacket(Query(session, "select RPT_NAME from RPT_MANAGER where RPT_ID in (1, 2) order by RPT_ID", "2011XE4"));
  ASSERT_EQ(roster.rows.size(), 2u);
  EXPECT_EQ(roster.rows[0].at("RPT_NAME"), "员工花名册");
  // Spaces at either end of a value have to survive the way through the XML attribute.
  EXPECT_EQ(roster.rows[1].at("RPT_NAME"), "  Monthly Salary  ");
}

TEST_F(ServiceTest, PacketsLoadIntoTheClientDataset) {
  const int session = LoginDemo();
  const char* tag = "2011XE1";
  TClientDataSet ds;
  ds.LoadFromPacket(Unwrap(Query(session, "select * from A01Short order by A0188", tag), tag));
  ASSERT_EQ(ds.RecordCount(), 4);
  EXPECT_EQ(ds.FieldByName(u"A0101").AsString(), u"张伟");
  // 8800.5 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(ds.FieldByName(u"SALARY").AsFloat(), 8800.5);
  // The rows are ordered by person number, 1001 to 1004: this step reaches 1002, who has the
  // photo, and the two below reach 1004, whose department is NULL.
  ds.Next();
  EXPECT_EQ(ds.FieldByName(u"PHOTO").AsBytes(), std::string("\x89PNG\0\x01\xFF", 7));
  ds.Next();
  ds.Next();
  EXPECT_EQ(ds.FieldByName(u"A0188").AsInteger(), 1004);
  EXPECT_TRUE(ds.FieldByName(u"DEPT_NAME").IsNull());

  // The same dataset is loaded a second time, so the fields read below must be those of the new
  // packet.
  ds.LoadFromPacket(Unwrap(Query(session, "select RPT_NAME, CLL_FILE from RPT_MANAGER where RPT_ID = 1", tag), tag));
  EXPECT_EQ(ds.FieldByName(u"RPT_NAME").AsString(), u"员工花名册");
  EXPECT_NE(ds.FieldByName(u"CLL_FILE").AsBytes().find("<sheet rows=\"6\" cols=\"4\">"), std::string::npos);
}

TEST_F(ServiceTest, DemoTemplatesOpenInTheSpreadsheetEngine) {
  const int session = LoginDemo();
  struct Case {
    int report;
    int rows;
    std::u16string field_list;
  };
  // The number of rows and the field list text identify each template, so a report stored under
  // the wrong number would show.
  const Case cases[] = {
      {kDemoRosterReport, 6, u"<B>姓名;部门;工资;</B>"},
      {kDemoSalaryReport, 4, u"no field list here"},
      {kDemoDepartmentReport, 5, u"<B>Name;Dept;Salary;</B>"},
      {kDemoOpenListReport, 3, u"<B>a;b;c</B>"},
  };
  for (const Case& c : cases) {
    const Packet packet = ReadPacket(Query(
        session, "select CLL_FILE from RPT_MANAGER where RPT_ID = " + std::to_string(c.report), "2011XE4"));
    std::string bytes = Base64Decode(packet.rows.at(0).at("CLL_FILE"));
    engine::CellDocument doc;
    // The document is read only if parsing succeeded; the assertion leaves the test otherwise.
    ASSERT_TRUE(engine::ParseCellDocument(bytes, doc)) << c.report;
    EXPECT_EQ(doc.rows, c.rows);
    EXPECT_EQ(doc.user_strings[6], c.field_list);
    EXPECT_FALSE(doc.cells.empty());
  }
}

// A session that is not known is no fault: the caller gets a packet with one row, wrapped like any
// other answer to the tag.
TEST_F(ServiceTest, UnknownSessionGetsTheWrappedSessionLostPacket) {
  for (const char* tag : {"2011XE4", "2011XE1", "2012XE0"}) {
    const Packet packet = ReadPacket(Unwrap(Query(4242, "select 1", tag), tag));
    ASSERT_EQ(packet.rows.size(), 1u) << tag;
    // The message is looked up through the first field of the metadata, so the test does not fix
    // that field's name.
    EXPECT_EQ(packet.rows[0].at(packet.first_field), "You have not Login") << tag;
  }
}

TEST_F(ServiceTest, StatementsThatCannotRunAnswerSysTexts) {
  const int session = LoginDemo();
  struct Case {
    const char* sql;
    const char* expected;
  };
  const Case cases[] = {
      {"select * from NoSuchTable", "SYS: no such table: NoSuchTable"},
      {"delete from A01Short", "SYS: not authorized"},
      {"select * from HR_USERS", "SYS: access to HR_USERS.USER_NAME is prohibited"},
      {"select 1; select 2", "SYS: only one statement is allowed"},
      {"attach database 'x.db' as x", "SYS: not authorized"},
      {"pragma journal_mode", "SYS: not authorized"},
      {"  ", "SYS: the statement is empty"},
  };
  // The texts are compared without Unwrap: an error is sent as it is even when the tag asks for a
  // wrapped answer.
  for (const Case& c : cases) EXPECT_EQ(Query(session, c.sql, "2011XE1"), c.expected) << c.sql;
  // Characters that an XML attribute name cannot hold become underscores, so the column "count(*)"
  // arrives as "count___", one underscore for each of its last three characters.
  EXPECT_EQ(ReadPacket(Query(session, "select count(*) from A01Short", "2011XE4")).rows.at(0).at("count___"), "4")
      << "nothing was deleted";
}

TEST_F(ServiceTest, OnlyListedFunctionsMayBeCalled) {
  const int session = LoginDemo();
  struct Case {
    const char* sql;
    const char* expected;  // the scalar answer
  };
  // The instr case joins four results: 3 for a text, counted in characters and not bytes, 3 for a
  // blob, 1 for an empty needle and 0 for no match, giving "3310". In the replace case an empty
  // pattern changes nothing and a NULL replacement gives NULL, which ifnull turns into "?". A
  // refusal repeats the function's name in the case it was written in.
  const Case cases[] = {
      {"select upper(substr('report', 1, 3)) || printf('%03d', 7)", "REP007"},
      {"select count(*) from A01Short where A0101 like '%'", "4"},
      {"select group_concat(A0188, ',') from (select A0188 from A01Short order by 1)", "1001,1002,1003,1004"},
      {"select round(avg(SALARY)) > 0 from A01Short", "1"},
      {"select json_extract('{\"a\": 5}', '$.a')", "5"},
      {"select strftime('%Y', '2024-05-06')", "2024"},
      {"select row_number() over (order by A0188) from A01Short", "1"},
      {"select coalesce(NULL, iif(1, 'x', 'y'))", "x"},
      {"select instr('张伟abc', 'abc') || instr(x'010203', x'03') || instr('abc', '') || instr('abc', 'x')", "3310"},
      {"select replace('a-b--c', '-', '+=') || replace('abc', '', 'x') || ifnull(replace('a', 'a', NULL), '?')", "a+=b+=+=cabc?"},
      {"select fts3_tokenizer('simple')", "SYS: not authorized to use function: fts3_tokenizer"},
      {"select fts3_tokenizer('mine', x'0000000000000000')", "SYS: not authorized to use function: fts3_tokenizer"},
      {"select load_extension('libc.so.6')", "SYS: not authorized to use function: load_extension"},
      {"select sqlite_version()", "SYS: not authorized to use function: sqlite_version"},
      {"select SQLITE_COMPILEOPTION_GET(0)", "SYS: not authorized to use function: SQLITE_COMPILEOPTION_GET"},
      {"select changes()", "SYS: not authorized to use function: changes"},
      {"select total_changes()", "SYS: not authorized to use function: total_changes"},
      {"select last_insert_rowid()", "SYS: not authorized to use function: last_insert_rowid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Result("ExecuteScalar",
                     {{"aCommandText", Envelope(session, c.sql, "2011XE1")}, {"connString", ""}}),
              c.expected)
        << c.sql;
  }
}

// The fault has to name the operation, so the caller can see which call the service does not
// offer.
TEST_F(ServiceTest, UnknownOperationIsAClientFault) {
  const SoapAnswer answer = caller_.Call("GetFuncList", {{"x", "1"}});
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.fault_code, "soap:Client");
  EXPECT_NE(answer.fault_string.find("GetFuncList"), std::string::npos);
  EXPECT_NE(answer.fault_string.find("not provided"), std::string::npos);
}

TEST_F(ServiceTest, MalformedRequestsAreClientFaultsAndHarmNothing) {
  // With session 1001 logged in, the cases that use this number can fail only for their tag and
  // not for a lost session.
  LoginDemo();
  const std::string query_op = "D_ExecuteQueryWithNoFielInfo";
  // Puts the text into the request untouched, where the Envelope helper would build a well-formed
  // one.
  const auto query_with = [&](const std::string& sql_text) {
    return SoapRequest(query_op, {{"sqlText", sql_text}});
  };
  const std::string envelope_ns = "http://schemas.xmlsoap.org/soap/envelope/";
  // The cases go from the outside in: text that is no XML, envelopes without a body or operation,
  // foreign namespaces, damaged statement envelopes, and last a number that is none and a
  // parameter left out.
  const std::string cases[] = {
      "this is not XML",
      "",
      "<a><b></a>",
      "<Envelope xmlns=\"" + envelope_ns + "\"/>",
      "<Envelope xmlns=\"" + envelope_ns + "\"><Body/></Envelope>",
      "<Envelope xmlns=\"urn:other\"><Body><Login xmlns=\"Corvanetix WebService\"/></Body></Envelope>",
      "<e:Envelope xmlns:e=\"" + envelope_ns + "\"><e:Body><Login xmlns=\"urn:other\"/></e:Body></e:Envelope>",
      query_with(Base64Encode("no separator here") + "2011XE4"),
      query_with(Base64Encode("x%%%%|||select 1") + "2011XE4"),
      query_with(Base64Encode("1001%%%%|||select 1")),
      query_with(Base64Encode("1001%%%%|||select 1") + "2099XE9"),
      query_with("@@@"),
      SoapRequest("D_GetCodeLabel", {{"LanguageIndex", "one"}, {"FuncCode", "000136"}}),
      SoapRequest("GetColor", {}),
  };
  for (const std::string& body : cases) {
    const SoapAnswer answer = caller_.Post(body);
    EXPECT_EQ(answer.status, 500) << body;
    EXPECT_EQ(answer.fault_code, "soap:Client") << body;
  }
  // This envelope is well formed but uses the SOAP 1.2 namespace, which has a fault code of its
  // own, so a client can tell a wrong version from a broken request.
  const SoapAnswer v12 = caller_.Post(
      "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>");
  EXPECT_EQ(v12.fault_code, "soap:VersionMismatch");
  EXPECT_EQ(Result("GetColor", {{"Code", "0"}}), "clRed") << "the service still answers";
}

// Small bounds, and clients that do what no HTTP client would. Every wait is
// bounded; the service listens on 127.0.0.1 and the clients come from other
// loopback addresses where the per-address bound matters.
class SmallLimitsTest : public ServiceTest {
 protected:
  // Static, because the result is passed to the base constructor before any part of this object
  // exists.
  static ServiceOptions Options() {
    ServiceOptions options;
    options.max_request_bytes = 64 * 1024;
    options.io_timeout = std::chrono::seconds(2);
    options.request_timeout = std::chrono::milliseconds(800);
    options.idle_timeout = std::chrono::milliseconds(800);
    options.max_connections_per_address = 8;
    options.http_threads = 2;
    return options;
  }
  SmallLimitsTest() : ServiceTest(Options()) {}

  static std::string Head(const std::string& extra) {
    return std::string("POST ") + kServicePath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra;
  }
  // The status of the one answer the service sends before it closes.
  static int StatusOf(RawConnection& c) {
    // The status follows the nine characters of "HTTP/1.1 ". An answer that does not begin with
    // them, or none within five seconds, gives 0, which no case expects.
    const std::string answer = c.ReadUntilClosed(std::chrono::seconds(5));
    EXPECT_TRUE(c.closed()) << "the service keeps the connection";
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
  }
};


TEST_F(SmallLimitsTest, HugeBodyIsRefusedWithAFault) {
  const SoapAnswer answer =
      caller_.Call("DecryptStr", {{"S", std::string(200 * 1024, 'x')}});
  EXPECT_EQ(answer.status, 413);
  // Even this early refusal carries a SOAP body, so a client can read the cause as it reads other
  // faults.
  EXPECT_EQ(ReadSoapAnswer(answer.status, answer.body).fault_code, "soap:Client");
  EXPECT_EQ(Result("GetApplicationId"), "HRDEMO-0001");
}

// Opens a raw connection and sends part of a request, then nothing.
int StalledConnection(int port, const std::string& bytes) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  return fd;
}

TEST_F(SmallLimitsTest, StalledAndBrokenClientsDoNotStopOthers) {
  // As many stalled connections as there are workers: the read timeout frees them.
  std::vector<int> stalled;
  for (int i = 0; i < 4; ++i) {
    stalled.push_back(StalledConnection(
        service_.port(),
        i % 2 ? std::string("POST /HRWebApp1/NoLogin/HRWebService.asmx HTTP/1.1\r\nContent-Length: 500\r\n\r\n<so")
              : std::string("\x16\x03\x01garbage\r\n\r\n")));
  }
  // This client goes away in the middle of its request instead of stalling.
  const int closed = StalledConnection(service_.port(), "POST /HRWebApp1/NoLogin/HRWebService.asmx HTTP/1.1\r\nContent-Length: 999\r\n\r\n");
  close(closed);
  EXPECT_EQ(Result("GetColor", {{"Code", "1"}}), "$00FF8000");
  for (int fd : stalled) close(fd);
}


TEST_F(SmallLimitsTest, SlowHeadsAndBodiesHoldNoWorkerAndEndAtTheRequestDeadline) {
  // More slow connections than workers, each stopped in another place.
  std::vector<std::unique_ptr<RawConnection>> slow;
  // The stops are before the first byte, in the request line, in the header lines, in a body of
  // known length and inside a chunk.
  const std::string parts[] = {"", "POST /HRWeb", Head("Content-Length: 500\r\n"), Head("Content-Length: 500\r\n\r\n<so"),
                               Head("Transfer-Encoding: chunked\r\n\r\n10\r\n0123")};
  for (int i = 0; i < 3; ++i) {
    for (const std::string& part : parts) {
      // Fifteen connections from one address exceed its limit of eight, so some may be turned away
      // rather than held. Eight are still more than the two workers, and the last loop only asks
      // that each is closed.
      slow.push_back(std::make_unique<RawConnection>(service_.port(), "127.0.0.2"));
      slow.back()->Send(part);
    }
  }
  EXPECT_EQ(Result("GetColor", {{"Code", "1"}}), "$00FF8000") << "answered while they wait";
  // A client sending a byte at a time, each soon after the last, still has one
  // deadline for the whole request.
  RawConnection trickle(service_.port(), "127.0.0.3");
  const std::string head = Head("Content-Length: 100000\r\n\r\n");
  bool cut = false;
  // Forty rounds of up to 100 ms last about 4 s against a deadline of 800 ms. The gaps are far
  // shorter than the deadline, so a timer restarted by each byte would never cut this client off.
  for (int i = 0; i < 40 && !cut; ++i) {
    cut = !trickle.Send(i < static_cast<int>(head.size()) ? head.substr(i, 1) : "x");
    // The read comes first and doubles as the pause between bytes; only after it does closed()
    // tell whether the service has hung up.
    if (!cut) cut = (trickle.ReadUntilClosed(std::chrono::milliseconds(100)), trickle.closed());
  }
  EXPECT_TRUE(cut) << "the trickle was served past its deadline";
  for (auto& c : slow) {
    c->ReadUntilClosed(std::chrono::seconds(3));
    EXPECT_TRUE(c->closed());
  }
}

TEST_F(SmallLimitsTest, OversizedRequestsAreRefusedAtOnce) {
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  std::string chunked = Head("Transfer-Encoding: chunked\r\n\r\n");
  // Each chunk holds 0x4000, or 16384, bytes. Four make exactly the 65536 allowed and the fifth
  // passes it, so the limit has to be kept on the running sum, as no total is announced.
  for (int i = 0; i < 5; ++i) chunked += "4000\r\n" + std::string(0x4000, 'x') + "\r\n";
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "X-Line-" + std::to_string(i) + ": v\r\n";
  // In the second case no body follows, so the refusal must come from the announced length alone.
  // Too many header lines and too long a head both give 431.
  const Case cases[] = {
      {"chunked body past the limit", chunked + "0\r\n\r\n", 413},
      {"announced body past the limit", Head("Content-Length: 1000000000\r\n\r\n"), 413},
      {"too many header lines", Head(lines + "Content-Length: 0\r\n\r\n"), 431},
      {"too long a head", Head("X-Long: " + std::string(20000, 'a') + "\r\n\r\n"), 431},
      {"not HTTP", "\x16\x03\x01 hello\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    // Every case needs a new connection, because the service closes it after refusing.
    RawConnection connection(service_.port(), "127.0.0.2");
    connection.Send(c.request);
    EXPECT_EQ(StatusOf(connection), c.status) << c.what;
  }
  EXPECT_EQ(Result("GetApplicationId"), "HRDEMO-0001");
}

TEST_F(SmallLimitsTest, AClientWaitingForContinueGetsItAndThenItsAnswer) {
  RawConnection c(service_.port(), "127.0.0.2");
  const std::string body = SoapRequest("GetApplicationId", {});
  // "Connection: close" makes the service hang up after the answer, which ends the second read
  // below without waiting for its limit.
  c.Send(Head("Expect: 100-continue\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\n\r\n"));
  // The comparison is exact, so nothing but the interim answer may arrive before the body is sent.
  // The 500 ms spent here leave room within the 800 ms allowed for the whole request.
  EXPECT_EQ(c.ReadUntilClosed(std::chrono::milliseconds(500)), "HTTP/1.1 100 Continue\r\n\r\n");
  c.Send(body);
  const std::string answer = c.ReadUntilClosed(std::chrono::seconds(5));
  // Searching backwards from position 0 tests only the start of the text.
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 100);
  EXPECT_NE(answer.find("HRDEMO-0001"), std::string::npos);
}

TEST_F(SmallLimitsTest, ConnectionsFromOneAddressAreBounded) {
  std::vector<std::unique_ptr<RawConnection>> held;
  // Eight is the limit itself, so all of these are still accepted.
  for (int i = 0; i < 8; ++i) held.push_back(std::make_unique<RawConnection>(service_.port(), "127.0.0.4"));
  // The accepted ones are counted once the service has seen them.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RawConnection ninth(service_.port(), "127.0.0.4");
  // The refusal arrives although the ninth client has sent nothing: the bound acts on the
  // connection, not on a request.
  EXPECT_EQ(StatusOf(ninth), 503);
  EXPECT_EQ(Result("GetApplicationId"), "HRDEMO-0001") << "another address is served";
  // Giving up one connection has to make room for another. The two pauses add up to 200 ms, so the
  // other seven are still inside their 800 ms and keep holding their places.
  held.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(PostFrom(service_.port(), "127.0.0.4", SoapRequest("GetApplicationId", {})).result, "HRDEMO-0001");
}

class ThreadedServiceTest : public ServiceTest {
 protected:
  static ServiceOptions Options() {
    ServiceOptions options;
    options.threads = true;
    options.answers = AnswerMode::kPlain;
    options.title = "Test Title";
    return options;
  }
  ThreadedServiceTest() : ServiceTest(Options()) {}
};

TEST_F(ThreadedServiceTest, OptionsAnswerPlainAndThreads) {
  // Plain answers turn "IS68" into "1", and threads do the same for "ISServerThread"; the default
  // fixture gets "0" for both.
  EXPECT_EQ(Result("DecryptStr", {{"S", "IS68"}}), "1");
  EXPECT_EQ(Result("DecryptStr", {{"S", "ISServerThread"}}), "1");
  // The title given at the start wins over the one kept in the store.
  EXPECT_EQ(Result("ExecuteScalar", {{"aCommandText", "SOFTTITLE"}, {"connString", ""}}),
            "SOFTTITLETest Title");
}

TEST_F(ThreadedServiceTest, TicketIsPolledUntilThePacketIsReady) {
  const int session = LoginDemo();
  // Long enough that the first poll finds it still running.
  const std::string slow =
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000000) "
      "select count(*) as N from n";
  const std::string ticket = Query(session, slow, "2011XE5");
  ASSERT_EQ(ticket.rfind("THREAD_", 0), 0u) << ticket;

  // Person 1002 is not logged in yet, so the session is checked before the ticket is looked at.
  EXPECT_NE(Query(kDemoPerson + 1, ticket, "2011XE4").find("You have not Login"), std::string::npos)
      << "an unknown session gets the lost-session packet, not the answer";
  EXPECT_EQ(Query(session, ticket, "2011XE4"), "WAIT");
  // Another logged-in person cannot collect it.
  service_.store().Write([](sqlite3* db) {
    SqlStatement(db, "INSERT INTO HR_USERS VALUES ('second', ?, 1002)").Bind(1, HashPassword("pw")).Run();
  });
  ASSERT_EQ(Result("Login", {{"user", "second"}, {"pasword", "pw"}}), "1002");
  // A ticket of somebody else gets the same text as one that does not exist, so the answer does
  // not give away that it is in use.
  EXPECT_EQ(Query(1002, ticket, "2011XE4"), "SYS: unknown thread ticket " + ticket);
  std::string answer = "WAIT";
  // At most 600 polls of 50 ms, about 30 s, so a query that never finishes fails the test instead
  // of hanging it.
  for (int poll = 0; poll < 600 && answer == "WAIT"; ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answer = Query(session, ticket, "2011XE1");
  }
  // Polled with "2011XE1", the packet comes in Base64 even though this fixture sets the plain
  // mode.
  EXPECT_EQ(ReadPacket(Base64Decode(answer)).rows.at(0).at("N"), "3000000");
  EXPECT_EQ(Query(session, ticket, "2011XE4"), "SYS: unknown thread ticket " + ticket)
      << "a ticket is collected once";
}

TEST_F(ThreadedServiceTest, ThreadedErrorsComeBackAsTheyAre) {
  const int session = LoginDemo();
  // The statement fails, yet a ticket is handed out first; the error reaches the client through
  // the poll.
  const std::string ticket = Query(session, "select * from Nowhere", "2011XE5");
  std::string answer = "WAIT";
  for (int poll = 0; poll < 600 && answer == "WAIT"; ++poll) {
    // Any text other than "WAIT" ends the loop, so an error is taken as the final answer just as a
    // packet is.
    answer = Query(session, ticket, "2011XE1");
    if (answer == "WAIT") std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(answer, "SYS: no such table: Nowhere");
}

// Small bounds, so each shows within a test.
class GuardedServiceTest : public ServiceTest {
 protected:
  static ServiceOptions Options() {
    ServiceOptions options;
    options.threads = true;
    options.session_idle_time = std::chrono::seconds(1);
    options.login_first_wait = std::chrono::milliseconds(600);
    // The value limit is 1048576 bytes and the answer limit twice that, 2097152, which is the
    // number the error text below quotes.
    options.store.max_value_bytes = 1 << 20;
    options.store.max_answer_bytes = 2 << 20;
    options.max_session_queries = 2;
    options.max_session_answer_bytes = 10000;
    return options;
  }
  GuardedServiceTest() : ServiceTest(Options()) {}

  void AddSecondUser() {
    service_.store().Write([](sqlite3* db) {
      SqlStatement(db, "INSERT INTO HR_USERS VALUES ('second', ?, 1002)").Bind(1, HashPassword("pw")).Run();
    });
  }
  std::string Login(const std::string& user, const std::string& password) {
    return Result("Login", {{"user", user}, {"pasword", password}});
  }
  // Sends from a chosen loopback address, which lets a test use a session number from somewhere
  // other than where it logged in. The status is not checked, so a fault shows only as an
  // unexpected result.
  std::string ScalarFrom(const char* address, int session, const std::string& sql) {
    return PostFrom(service_.port(), address,
                    SoapRequest("ExecuteScalar",
                                {{"aCommandText", Envelope(session, sql, "2011XE1")}, {"connString", ""}}))
        .result;
  }
};

TEST_F(GuardedServiceTest, SessionsHoldOnlyForTheirLoginAddressAndIdleTime) {
  const std::string sql = "select A0101 from A01Short where A0188=1001";
  EXPECT_EQ(ScalarFrom("127.0.0.1", kDemoPerson, sql), "") << "no login yet";
  ASSERT_EQ(LoginDemo(), kDemoPerson);
  EXPECT_EQ(ScalarFrom("127.0.0.1", kDemoPerson, sql), "张伟");
  // The session number is right, but it counts only together with the address that logged in.
  EXPECT_EQ(ScalarFrom("127.0.0.2", kDemoPerson, sql), "") << "the number alone from elsewhere";
  // Failed logins, of the same user from elsewhere and of others, end nothing.
  PostFrom(service_.port(), "127.0.0.2", SoapRequest("Login", {{"user", kDemoUser}, {"pasword", "x"}}));
  EXPECT_EQ(Login(kDemoUser, "wrong"), "0");
  EXPECT_EQ(Login("nobody", "x"), "0");
  // The failed logins above must leave the session alone. This request also starts the idle time
  // anew.
  EXPECT_EQ(ScalarFrom("127.0.0.1", kDemoPerson, sql), "张伟");
  // 1300 ms is past the one second of idle time set above.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  EXPECT_EQ(ScalarFrom("127.0.0.1", kDemoPerson, sql), "") << "idle longer than the session lasts";
}

TEST_F(GuardedServiceTest, LoginsWaitAfterRepeatedFailures) {
  AddSecondUser();
  // Unknown names are counted as known ones are, and do not hold the others.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Login("ghost", "guess"), "0");
  // The fifth failure in a row starts the wait of 600 ms set for this fixture.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Login(kDemoUser, "guess"), "0");
  // The answer is the same "0" as for a wrong password, so a waiting client is not told that it
  // has guessed right.
  EXPECT_EQ(Login(kDemoUser, "demo"), "0") << "the right password, too early";
  EXPECT_EQ(Login("second", "pw"), "1002") << "another name from the same address";
  // 700 ms is a little more than the first wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(Login(kDemoUser, "demo"), std::to_string(kDemoPerson));
  // Had the count gone on from the five failures above, this one would start another wait and the
  // next login would be refused.
  EXPECT_EQ(Login(kDemoUser, "guess"), "0");
  EXPECT_EQ(Login(kDemoUser, "demo"), std::to_string(kDemoPerson)) << "a success starts the count again";
}

TEST_F(GuardedServiceTest, ValuesPatternsAndAnswersStayWithinTheirBounds) {
  const int session = LoginDemo();
  struct Case {
    std::string sql;
    const char* tag;
    std::string expected;
  };
  const std::string too_large = "SYS: the answer is larger than the 2097152 bytes this service sends";
  // The first value would be 1000 times 2000, or 2000000, bytes, above the 1048576 allowed, and
  // the pattern has 201 characters where 200 are allowed. The million of "&" is within the value
  // limit but escapes to 5000000 bytes. The 400000 of "<" take 1600000 bytes as "&lt;" and 2800000
  // once that is escaped again, so the bound has to be checked on the text as finally sent.
  const Case cases[] = {
      {"select length(replace(printf('%.*c', 1000, 'a'), 'a', printf('%.*c', 2000, 'b')))", "2011XE1",
       "SYS: string or blob too big"},
      {"select length(zeroblob(2000000))", "2011XE1", "SYS: string or blob too big"},
      {"select 'a' like '" + std::string(201, '%') + "'", "2011XE1", "SYS: LIKE or GLOB pattern too complex"},
      // A megabyte of "&" is five as an escaped value.
      {"select printf('%.*c', 1000000, '&')", "2011XE1", too_large},
      // 400 kB of "<" fits the packet as references but not once the SOAP
      // text escapes them again.
      {"select printf('%.*c', 400000, '<')", "2011XE4", too_large},
  };
  for (const Case& c : cases) EXPECT_EQ(Query(session, c.sql, c.tag), c.expected) << c.sql.substr(0, 60);
  // Compared at every position, as SQLite's own instr and replace do, each
  // would run for many minutes.
  const std::string long_text = "printf('%.*c', 1000000, 'a')", needle = "printf('%.*c', 500000, 'a') || 'b'";
  // The needle ends in a "b" that the long text lacks, so nothing is found and replace leaves all
  // of the million characters.
  EXPECT_EQ(ScalarFrom("127.0.0.1", session, "select instr(" + long_text + ", " + needle + ")"), "0");
  EXPECT_EQ(ScalarFrom("127.0.0.1", session, "select length(replace(" + long_text + ", " + needle + ", ''))"),
            "1000000");
  // The counterpart that fits: 100000 signs take 700000 bytes when escaped twice, and reading the
  // packet gives back the original length.
  EXPECT_EQ(ReadPacket(Query(session, "select printf('%.*c', 100000, '<') as V", "2011XE4")).rows.at(0).at("V").size(),
            100000u);
}

TEST_F(GuardedServiceTest, ThreadedQueriesAreSharedOutPerSession) {
  AddSecondUser();
  const int session = LoginDemo();
  ASSERT_EQ(Login("second", "pw"), "1002");
  const std::string slow =
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000) "
      "select count(*) from n";
  std::vector<std::string> tickets;
  // These two use up the session's whole share.
  for (int i = 0; i < 2; ++i) tickets.push_back(Query(session, slow, "2011XE5"));
  for (const std::string& ticket : tickets) EXPECT_TRUE(QueryJobs::IsTicket(ticket)) << ticket;
  // A finished query keeps its place until its answer is polled, so this refusal does not depend
  // on how fast the two above run. The 64 is the default for all sessions together.
  EXPECT_EQ(Query(session, slow, "2011XE5"),
            "SYS: too many threaded queries are waiting (2 for a session, 64 in all)");
  // The ticket is granted because the size is known only after the query has run; its 20000
  // characters then pass the 10000 bytes a session may keep, which the poll reports.
  const std::string other = Query(1002, "select printf('%.*c', 20000, 'x')", "2011XE5");
  ASSERT_TRUE(QueryJobs::IsTicket(other)) << "another session still may";
  std::string answer = "WAIT";
  for (int poll = 0; poll < 500 && answer == "WAIT"; ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    answer = Query(1002, other, "2011XE4");
  }
  EXPECT_EQ(answer, "SYS: the session's answers waiting to be polled would pass the 10000 bytes this service keeps");
  for (const std::string& ticket : tickets) {
    answer = "WAIT";
    for (int poll = 0; poll < 500 && answer == "WAIT"; ++poll) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      answer = Query(session, ticket, "2011XE4");
    }
    EXPECT_NE(answer.find("300000"), std::string::npos) << answer.substr(0, 200);
  }
  // Both answers have been collected by now, so the session may queue again.
  EXPECT_TRUE(QueryJobs::IsTicket(Query(session, slow, "2011XE5"))) << "polled answers free the share";
}

TEST(StoreStartTest, RefusalsNameTheFileAndTheCause) {
  TempDir dir;
  const std::string junk = dir.path() + "/junk.db", foreign = dir.path() + "/foreign.db";
  { std::ofstream(junk) << "not sqlite"; }
  // A sound SQLite file that lacks the service's tables, unlike the junk file, which is no
  // database at all.
  ExecSql(OpenSqlite(foreign, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).get(), "CREATE TABLE X (A)");
  struct Case {
    std::string path;
    const char* cause;
  };
  const Case cases[] = {
      {dir.path() + "/missing.db", "does not exist: run with --demo to create one"},
      {junk, "file is not a database"},
      {foreign, "not a database of this service (no table RPT_MANAGER): run with --demo or create the tables"},
  };
  for (const Case& c : cases) {
    try {
      // With false the store must not create a missing file; with true, as in the next test, it
      // does.
      Store store(c.path, false);
      // Reached only if the constructor did not throw.
      ADD_FAILURE() << c.path << " opened";
    } catch (const SqliteError& e) {
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
    }
  }
}

TEST(StoreStartTest, AMadeDatabaseIsPrivateWhateverTheUmask) {
  TempDir dir;
  // With no bits masked, the permissions on the files are exactly those that the creating code
  // asked for; a stricter mask could hide a mode that is too open.
  const mode_t old = umask(0);
  const std::string path = dir.path() + "/hr.db";
  {
    Store store(path, true);
    WriteDemoData(store);
    // The two companion files hold data as well. SQLite normally removes them when the last
    // connection closes, so they are checked while the store is open and after something was
    // written.
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
      struct stat st {};
      ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
      EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
  }
  // The mask belongs to the whole process, so later tests would otherwise inherit the 0.
  umask(old);
}

class CipherServiceTest : public ServiceTest {
 protected:
  static ServiceOptions Options() {
    ServiceOptions options;
    options.answers = AnswerMode::kCipher;
    return options;
  }
  CipherServiceTest() : ServiceTest(Options()) {}
};

TEST_F(CipherServiceTest, WrappedAnswersAreCipheredInHex) {
  const int session = LoginDemo();
  const std::string answer = Query(session, "select A0101 from A01Short where A0188 = 1003", "2011XE1");
  // The answer may hold only hex digits in upper case; npos means that no other character was
  // found.
  EXPECT_EQ(answer.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // The service runs inside the test process, so both ends see the cipher keys that
  // ServiceEnvironment put into the environment.
  EXPECT_EQ(ReadPacket(Unwrap(answer, "2011XE1", /*cipher=*/true)).rows.at(0).at("A0101"), "Bob O'Neil");
  EXPECT_EQ(Result("DecryptStr", {{"S", "IS68"}}), "0");
}

TEST_F(ServiceTest, DescriptionNamesTheOperationsAndTheAddressAsken) {
  for (const char* query : {"?wsdl", "?WSDL", "?Wsdl"}) {
    // The host is made up, so the address in the description can only come from this header and
    // not from where the service listens.
    httplib::Headers headers{{"Host", "hr.example:8123"}};
    const auto res = caller_.http().Get((std::string(kServicePath) + query).c_str(), headers);
    ASSERT_TRUE(res) << query;
    EXPECT_EQ(res->status, 200);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(res->body.c_str()));
    // pugixml does not resolve namespaces, so the prefixes are part of the names and the test
    // depends on the description using exactly these.
    const auto definitions = doc.child("wsdl:definitions");
    const auto port = definitions.child("wsdl:service").child("wsdl:port");
    EXPECT_STREQ(definitions.child("wsdl:service").attribute("name").value(), "HRWebService");
    EXPECT_STREQ(port.attribute("name").value(), "HRWebServiceSoap");
    EXPECT_EQ(std::string(port.child("soap:address").attribute("location").value()),
              std::string("http://hr.example:8123") + kServicePath);
    const auto binding = definitions.child("wsdl:binding");
    EXPECT_STREQ(binding.child("soap:binding").attribute("style").value(), "document");
    std::map<std::string, std::string> actions;
    for (auto op : binding.children("wsdl:operation")) {
      actions[op.attribute("name").value()] = op.child("soap:operation").attribute("soapAction").value();
    }
    // The count comes before the lookups by name, because operator[] adds an entry for a name that
    // is missing.
    EXPECT_EQ(actions.size(), 8u);
    EXPECT_EQ(actions["Login"], "Corvanetix WebService/Login");
    std::map<std::string, std::string> types;
    // Collects parameter types under keys such as "Login.pasword", the element's name, a dot and
    // the child's name, so requests and responses fit into one map.
    for (auto element : definitions.child("wsdl:types").child("s:schema").children("s:element")) {
      for (auto child : element.child("s:complexType").child("s:sequence").children("s:element")) {
        types[std::string(element.attribute("name").value()) + "." + child.attribute("name").value()] =
            child.attribute("type").value();
      }
    }
    EXPECT_EQ(types["D_GetCodeLabel.LanguageIndex"], "s:int");
    EXPECT_EQ(types["Login.pasword"], "s:string");
    EXPECT_EQ(types["LoginResponse.LoginResult"], "s:int");
    EXPECT_EQ(types["GetIsOracleResponse.GetIsOracleResult"], "s:boolean");
  }
}

TEST_F(ServiceTest, TwentyClientsAtOnceEachGetTheirOwnAnswers) {
  constexpr int kClients = 20;
  std::atomic<int> wrong{0};
  std::mutex mutex;
  std::string first_wrong;
  // Counts all failures but keeps the text of the first one only. The lock guards that text, which
  // several threads may want to set at once.
  const auto record = [&](const std::string& what) {
    std::lock_guard lock(mutex);
    if (wrong++ == 0) first_wrong = what;
  };
  std::vector<std::thread> clients;
  for (int n = 0; n < kClients; ++n) {
    // The loop variable is captured by value: it goes on changing while the threads run.
    // Everything else is shared by reference and outlives them, since they are joined below.
    clients.emplace_back([&, n] {
      SoapCaller caller(service_.port());
      // All twenty log in as the same user and so use one session number; a later login must not
      // end what the earlier ones started.
      const SoapAnswer login = caller.Call("Login", {{"user", kDemoUser}, {"pasword", "demo"}});
      if (login.result != std::to_string(kDemoPerson)) {
        record("login: " + std::to_string(login.status) + " " + login.fault_string);
      }
      static const char* kTags[] = {"2011XE4", "2011XE1", "2012XE0"};
      for (int i = 0; i < 6; ++i) {
        // Neighbouring clients are one tag apart: client 0 starts with "2011XE4" while client 1
        // starts with "2011XE1", so different wrappings are in work at the same time.
        const char* tag = kTags[(n + i) % 3];
        // With fewer than 100 rounds the value is unique to client and round, for example 302 for
        // client 3 in round 2, so an answer given to the wrong client is noticed.
        const std::string value = std::to_string(n * 100 + i);
        const SoapAnswer answer = caller.Call(
            "D_ExecuteQueryWithNoFielInfo",
            {{"sqlText", Envelope(kDemoPerson, "select " + value + " as V, A0101 from A01Short where A0188 = 1002", tag)}});
        Packet packet = ReadPacket(Unwrap(answer.result, tag));
        // The size is tested first, so rows[0] is read only when it exists. A missing field gives
        // an empty text through operator[], where at() would throw, and an exception leaving a
        // thread would end the whole program.
        if (packet.rows.size() != 1 || packet.rows[0]["V"] != value ||
            packet.rows[0]["A0101"] != "Alice Smith") {
          record(std::string(tag) + ": " + std::to_string(answer.status) + " " +
                 answer.fault_string + " " + answer.result.substr(0, 200));
        }
      }
    });
  }
  // After the joins no thread touches first_wrong any more, so it is read without the lock.
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(wrong.load(), 0) << first_wrong;
}

}  // namespace
}  // namespace hr::testing
