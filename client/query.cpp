#include "client/query.h"

#include <memory>
#include <string>
#include <string_view>

#include "client/answer_decoder.h"
#include "client/call_failure.h"
#include "client/connection.h"
#include "client/hr_web_service.h"
#include "client/labels.h"
#include "platform/failure/failure.h"
#include "platform/host/host.h"

namespace hr {

namespace {

// Drops what the dataset held before a query; each step may fail on a dataset
// in the wrong state, which is of no concern here.
void DropContent(TClientDataSet& dataset) {
  for (int i = dataset.IndexDefs().Count() - 1; i >= 0; --i) dataset.IndexDefs().Delete(i);
  try {
    dataset.ResetData();
  } catch (const std::exception&) {
  }
  try {
    dataset.EmptyDataSet();
  } catch (const std::exception&) {
  }
  try {
    dataset.Close();
  } catch (const std::exception&) {
  }
}

// The query call of a service: the answer as the UTF-8 text it arrived in
// where the service offers that, else the contract's text converted.
class QueryCall {
 public:
  explicit QueryCall(std::shared_ptr<HRWebServiceSoap> service) : service_(std::move(service)) {
    std::shared_ptr<IInvokable> text = service_->QueryInterface(HRQueryAnswerText::IID);
    if (text && text->InterfaceId() == HRQueryAnswerText::IID)
      text_ = std::static_pointer_cast<HRQueryAnswerText>(std::move(text));
  }

  std::string operator()(const String& envelope) const {
    if (text_) return text_->D_ExecuteQueryWithNoFielInfo(envelope);
    return ToUtf8(service_->D_ExecuteQueryWithNoFielInfo(envelope));
  }
  // The same, decoder given the answer while it arrives where the service
  // offers that; decoded tells whether what it made is the answer's.
  std::string operator()(const String& envelope, TAnswerDecoder* decoder, bool& decoded) const {
    decoded = false;
    if (text_ && decoder) return text_->D_ExecuteQueryWithNoFielInfo(envelope, *decoder, decoded);
    return (*this)(envelope);
  }

 private:
  std::shared_ptr<HRWebServiceSoap> service_;
  std::shared_ptr<HRQueryAnswerText> text_;
};

// An answer of the "SYS" kind: the service's reason for refusing the
// statement, without its "SYS:" mark.
TCallFailure RefusalOf(std::string_view answer) {
  answer.remove_prefix(3);
  if (answer.starts_with(':')) answer.remove_prefix(1);
  return {TCallFailure::kRefused, FromUtf8(Trim(answer))};
}

bool IsWait(const String& reply) { return Trim(reply) == u"WAIT"; }
bool IsWait(const std::string& reply) { return Trim(std::string_view(reply)) == "WAIT"; }

// Puts the default cursor back however the wait ends.
class WaitCursor {
 public:
  WaitCursor() { Host().SetCursor(kCrSQLWait); }
  ~WaitCursor() { Host().SetCursor(kCrDefault); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Polls a threaded query until its answer, String or UTF-8 text, is no
// longer "WAIT"; see WaitThreadAnswer.
template <class Text, class Poll>
void WaitThread(Poll poll, String& error, Text& answer) {
  constexpr int kMaxPolls = 6000;
  WaitCursor cursor;
  uint32_t delay = 100;
  for (int i = 0; i < kMaxPolls; ++i) {
    Text reply = poll();
    if (!IsWait(reply)) {
      answer = std::move(reply);
      error.clear();
      return;
    }
    Host().Sleep(delay);
    delay += 50;
    if (delay >= 1000) delay = 500;
    Host().ProcessMessages();
  }
  error = u"ERROR:TimeOut";
}

}  // namespace

// Answers run to many megabytes, and "_" is rare in every answer form while
// "T" is not: the search runs on "_".
bool HoldsThreadTicket(std::string_view text) {
  for (size_t at = text.find('_', kThreadTicket.size() - 1); at != text.npos; at = text.find('_', at + 1))
    if (text.substr(at + 1 - kThreadTicket.size(), kThreadTicket.size()) == kThreadTicket) return true;
  return false;
}

void OpenSQL(THRWebServiceClient& client, const String& statement, TClientDataSet& dataset) {
  client.LastFailure = {};
  if (!client.RIO) {
    client.LastFailure = {TCallFailure::kNoAccess, u"the client has not been connected"};
    return;
  }
  String envelope = EncodeRequest(client, statement);
  if (!CheckConnected(client)) {
    // A connect on demand that failed has kept its own cause.
    if (client.LastFailure.kind == TCallFailure::kNone)
      client.LastFailure = {TCallFailure::kNoAccess, client.Tag == 100 ? u"server access is switched off (Tag 100)"
                                                                       : u"the client is not connected"};
    return;
  }
  DropContent(dataset);
  if (client.OnStatus) {
    String label;
    GetLabel(client, u"000136", label);
    client.OnStatus(0, label);
  }

  const QueryCall query(client.Service);
  std::unique_ptr<TAnswerDecoder> decoder = NewAnswerDecoder(client);
  bool decoded = false;
  String error;
  std::string answer;
  try {
    answer = query(envelope, decoder.get(), decoded);
    if (answer.starts_with("SYS")) {
      error = FromUtf8(answer);
      client.LastFailure = RefusalOf(answer);
    }
  } catch (const std::exception& e) {
    error = MessageOf(e);
    client.LastFailure = FailureOf(e);
  }
  // A plain text the decoder took holds no ticket (it declines those), and
  // its packet's readers have written into it: it is not looked at again.
  const bool read_in_answer = decoded && decoder->TakesTextInBody();
  if (error.empty() && !read_in_answer && HoldsThreadTicket(answer)) {
    decoded = false;  // the answer to load is the thread's
    // The ticket goes back inside an envelope, like any statement.
    String poll = EncodeRequest(client, FromUtf8(answer));
    try {
      WaitThread([&] { return query(poll); }, error, answer);
    } catch (const std::exception& e) {
      client.LastFailure = FailureOf(e);
      throw;
    }
    // A refusal that comes back from the thread is loaded as a packet, and
    // fails there; its reason is what the host wants to see.
    if (!error.empty()) client.LastFailure = {TCallFailure::kThreadTimeOut, error};
    else if (answer.starts_with("SYS")) client.LastFailure = RefusalOf(answer);
  }
  // A packet made of an answer that is not loaded goes before the load.
  if (!decoded || !error.empty()) decoder.reset();
  if (error.empty()) LoadAnswerUtf8(client, std::move(answer), decoded ? decoder.get() : nullptr, &dataset, error);

  try {
    if (dataset.Active()) dataset.First();
    dataset.EnableControls();
  } catch (const std::exception&) {
  }
  if (client.OnAfterCall) client.OnAfterCall(&client);
  if (client.OnStatus) client.OnStatus(0, u"data loaded success!");
}

void ExecScalar(THRWebServiceClient& client, const String& statement, const String& connection,
                String& value) {
  String envelope = EncodeRequest(client, statement);
  value.clear();
  if (!CheckConnected(client)) return;
  value = Trim(client.Service->ExecuteScalar(envelope, connection));
  if (client.OnAfterCall) client.OnAfterCall(&client);
}

void WaitThreadAnswer(THRWebServiceClient& client, const String& envelope, String& error, String& answer) {
  WaitThread([&] { return client.Service->D_ExecuteQueryWithNoFielInfo(envelope); }, error, answer);
}

}  // namespace hr
