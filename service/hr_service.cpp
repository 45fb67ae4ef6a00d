/*
 * Turns a SOAP body into an answer: HandleSoap parses it, looks up the operation, lets Dispatch
 * call the matching method and packs the text that comes back. Login opens a session, and the
 * statements of ExecuteQuery and ExecuteScalar run only for a session that is valid for the
 * caller's address. A query runs at once or as a job in jobs_, whose ticket the client sends back
 * as a statement to collect the result; packets leave through Wrap, which applies the mode tag and
 * the size cap. A failing statement is no fault: its text goes out as a normal answer starting
 * with "SYS: ".
 */
#include "service/hr_service.h"

#include <charconv>
#include <cstdio>

#include "platform/text/text.h"
#include "service/answer_wrap.h"
#include "service/data_packet.h"
#include "service/operations.h"
#include "service/soap_message.h"
#include "service/xml_text.h"

namespace hr {

const char* const kSessionLostText = "You have not Login";

namespace {

// Serves as the command a client sends, as the name of the stored option and as the prefix of the
// answer.
constexpr std::string_view kTitleKeyword = "SOFTTITLE";

std::string ErrorText(const std::exception& e) { return std::string("SYS: ") + e.what(); }

std::string AnswerTooLargeText(size_t cap) {
  return "SYS: the answer is larger than the " + std::to_string(cap) + " bytes this service sends";
}

// Blanks around the number and one leading "+" are accepted, so " +42 " gives 42. The plus is
// removed by hand because from_chars does not take one.
int32_t IntParam(const SoapCall& call, std::string_view name) {
  const std::string* text = call.Find(name);
  if (!text) throw SoapFault(FaultCode::kClient, "the parameter " + std::string(name) + " is missing");
  std::string_view digits = Trim(std::string_view(*text));
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" is caught by the end check;
  // 2147483648 is caught by the error code, as it does not fit.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw SoapFault(FaultCode::kClient,
                    "the parameter " + std::string(name) + " is not a 32-bit integer");
  }
  return value;
}

// A missing parameter reads as an empty one here, whereas IntParam answers it with a fault.
std::string StringParam(const SoapCall& call, std::string_view name) {
  const std::string* text = call.Find(name);
  return text ? *text : std::string();
}

}  // namespace

HrService::HrService(const ServiceOptions& options, Store& store)
    : options_(options),
      store_(store),
      sessions_(options.session_idle_time),
      throttle_(options.login_first_wait, options.login_max_wait) {
  // Without threads jobs_ stays null, so every use has to test it first.
  if (options_.threads) {
    jobs_ = std::make_unique<QueryJobs>(
        options_.query_threads,
        QueryJobLimits{options_.max_waiting_queries, options_.max_session_queries,
                       options_.max_session_answer_bytes, options_.unpolled_answer_lifetime});
  }
}

// jobs_ is the last member and is therefore destroyed first, while store_, which its jobs reach
// through this, can still be used.
HrService::~HrService() = default;

void HrService::CancelStatements() { store_.CancelAll(); }

HrService::HttpAnswer HrService::HandleSoap(std::string_view body, std::string_view remote) {
  // Declared outside the try block so that the last handler can name the operation that failed.
  std::string operation;
  try {
    const SoapCall call = ParseSoapCall(body);
    operation = call.operation;
    const OperationSpec* op = FindOperation(call.operation);
    if (!op) {
      throw SoapFault(FaultCode::kClient,
                      "the operation \"" + call.operation + "\" is not provided by this service");
    }
    // Reports the name from the operation table, not the text of the request. Every fault reports
    // "-" instead.
    return {200, SoapResponse(op->name, Dispatch(*op, call, remote)), std::string(op->name)};
  } catch (const SoapFault& e) {
    return {500, SoapFaultMessage(e.code(), e.what()), "-"};
  } catch (const MalformedRequest& e) {
    return {500, SoapFaultMessage(FaultCode::kClient, e.what()), "-"};
  } catch (const std::exception& e) {
    // The handlers are tried in order, so this general one must stay last or it would take errors
    // meant for the two above.
    std::fprintf(stderr, "hrservice: %s failed: %s\n", operation.c_str(), e.what());
    return {500, SoapFaultMessage(FaultCode::kServer, operation + " failed: " + e.what()), "-"};
  }
}

// Compares names in turn, and whatever matches none of them gets the application id. An operation
// added to the table needs a branch here, or it would answer that id.
std::string HrService::Dispatch(const OperationSpec& op, const SoapCall& call,
                                std::string_view remote) {
  const std::string_view name = op.name;
  // The key "pasword" has to stay as the call spells it: under another key StringParam would give
  // an empty password.
  if (name == "Login") return Login(StringParam(call, "user"), StringParam(call, "pasword"), remote);
  if (name == "DecryptStr") return DecryptStr(StringParam(call, "S"));
  if (name == "D_ExecuteQueryWithNoFielInfo") {
    return ExecuteQuery(StringParam(call, "sqlText"), remote);
  }
  if (name == "D_GetCodeLabel") {
    return CodeLabel(IntParam(call, "LanguageIndex"), StringParam(call, "FuncCode"));
  }
  if (name == "GetColor") return Color(IntParam(call, "Code"));
  if (name == "ExecuteScalar") return ExecuteScalar(StringParam(call, "aCommandText"), remote);
  if (name == "GetIsOracle") return "false";
  return ApplicationId();
}

std::string HrService::Login(const std::string& user, const std::string& password,
                             std::string_view remote) {
  // A name or an address that has to wait is refused before the store is
  // asked, the same for known and unknown users.
  if (!throttle_.MayTry(user, remote)) return "0";
  const std::optional<UserRow> row = store_.FindUser(user);
  const std::optional<std::string> hash =
      row ? std::optional<std::string>(row->password_hash) : std::nullopt;
  // Unknown users are hashed against a stand-in, so the answer takes as long.
  if (!passwords_.Check(password, hash) || row->person <= 0) {
    throttle_.Failed(user, remote);
    return "0";
  }
  throttle_.Succeeded(user, remote);
  sessions_.Add(row->person, remote);
  return std::to_string(row->person);
}

// Nothing is decrypted: the text is compared with two option names, and any other text gets an
// empty answer.
std::string HrService::DecryptStr(const std::string& option) const {
  if (option == "IS68") return options_.answers == AnswerMode::kPlain ? "1" : "0";
  if (option == "ISServerThread") return options_.threads ? "1" : "0";
  return {};
}

std::string HrService::Wrap(std::string packet, ModeTag tag) const {
  // The answer goes out as the text of a SOAP element, so an unwrapped packet
  // is escaped once more; either form must stay within the answer's bound.
  const size_t cap = options_.store.max_answer_bytes;
  const bool unwrapped = tag == ModeTag::kPlain || tag == ModeTag::kThreaded;
  // Has to come before WrapAnswer, which takes the packet over. The second check below measures
  // the finished answer, since wrapping can change its size.
  if (unwrapped && XmlEscapedSizeBound(packet) > cap) return AnswerTooLargeText(cap);
  std::string answer = WrapAnswer(std::move(packet), tag, options_.answers);
  if (answer.size() > cap) return AnswerTooLargeText(cap);
  return answer;
}

// Runs on the request's thread or on a job's. An Exception becomes text with is_packet false,
// which tells the callers to send it without Wrap.
QueryOutcome HrService::RunQuery(const std::string& statement) {
  try {
    return {true, store_.QueryPacket(statement)};
  } catch (const Exception& e) {
    return {false, ErrorText(e)};
  }
}

std::string HrService::ExecuteQuery(const std::string& envelope, std::string_view remote) {
  RequestEnvelope request = DecodeRequestEnvelope(envelope);
  if (!sessions_.Use(request.session, remote)) {
    // The notice is a packet wrapped under the request's own tag, so the client reads it like any
    // other result.
    return Wrap(OneValuePacket("MESSAGE", kSessionLostText), request.tag);
  }
  const std::string trimmed(Trim(std::string_view(request.statement)));
  // Polling uses the same operation: a statement that is just a ticket asks for its result,
  // whatever the tag. The trimmed copy serves only this test; a real statement runs as it came.
  if (QueryJobs::IsTicket(trimmed)) return PollThread(request, trimmed);
  // A threaded request on a service without jobs_ falls through and is answered at once.
  if (request.tag == ModeTag::kThreaded && jobs_) {
    // The job may run after this method has returned and request is gone, so the lambda owns the
    // statement.
    std::string statement = std::move(request.statement);
    const std::optional<std::string> ticket = jobs_->Start(
        request.session, [this, statement = std::move(statement)] { return RunQuery(statement); });
    if (!ticket) {
      return "SYS: too many threaded queries are waiting (" +
             std::to_string(options_.max_session_queries) + " for a session, " +
             std::to_string(options_.max_waiting_queries) + " in all)";
    }
    return *ticket;
  }
  QueryOutcome outcome = RunQuery(request.statement);
  return outcome.is_packet ? Wrap(std::move(outcome.text), request.tag) : outcome.text;
}

std::string HrService::PollThread(const RequestEnvelope& request, const std::string& ticket) {
  if (!jobs_) return "SYS: unknown thread ticket " + ticket;
  QueryJobs::Poll poll = jobs_->Collect(request.session, ticket);
  switch (poll.state) {
    case QueryJobs::PollState::kUnknown:
      return "SYS: unknown thread ticket " + ticket;
    case QueryJobs::PollState::kWaiting:
      return "WAIT";
    case QueryJobs::PollState::kReady:
      break;
  }
  // The tag is the one of the polling request, not of the request that started the job.
  return poll.outcome.is_packet ? Wrap(std::move(poll.outcome.text), request.tag)
                                : poll.outcome.text;
}

std::string HrService::ExecuteScalar(const std::string& command, std::string_view remote) {
  // The title keyword comes bare, outside any envelope.
  if (Trim(std::string_view(command)) == kTitleKeyword) {
    // A title in the options wins even when it is empty: the store is then not asked and the
    // answer is empty. This path needs no session.
    const std::optional<std::string> title =
        options_.title ? options_.title : store_.Option(std::string(kTitleKeyword));
    if (!title || title->empty()) return {};
    return std::string(kTitleKeyword) + *title;
  }
  const RequestEnvelope request = DecodeRequestEnvelope(command);
  // A scalar answer is shown as it is, so a lost session gives empty text.
  if (!sessions_.Use(request.session, remote)) return {};
  try {
    return store_.QueryScalar(request.statement);
  } catch (const Exception& e) {
    return ErrorText(e);
  }
}

std::string HrService::CodeLabel(int32_t language, const std::string& code) {
  // A code without a label answers itself, so the client asks again later.
  return store_.Label(language, code).value_or(code);
}

// An unknown code gives empty text, not a fault.
std::string HrService::Color(int32_t code) { return store_.Color(code).value_or(""); }

std::string HrService::ApplicationId() {
  return store_.Option("ApplicationId").value_or("HRWebService");
}

}  // namespace hr
