#include "client/query.h"

#include <cstring>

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

// Whether text holds "THREAD_" anywhere. Answers run to many megabytes and a
// search for a UTF-16 needle goes character by character, while "_" is rare in
// every answer form: its byte is found with memchr and each hit checked whole.
bool HoldsThreadTicket(StringView text) {
  constexpr StringView kTicket = u"THREAD_";
  const char* bytes = reinterpret_cast<const char*>(text.data());
  const size_t size = text.size() * sizeof(char16_t);
  for (size_t from = 0; from < size;) {
    const void* hit = std::memchr(bytes + from, '_', size - from);
    if (!hit) return false;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - bytes);
    from = at + 1;
    const size_t i = at / sizeof(char16_t);
    if (text[i] == u'_' && i + 1 >= kTicket.size() && text.substr(i + 1 - kTicket.size(), kTicket.size()) == kTicket)
      return true;
  }
  return false;
}

// Puts the default cursor back however the wait ends.
class WaitCursor {
 public:
  WaitCursor() { Host().SetCursor(kCrSQLWait); }
  ~WaitCursor() { Host().SetCursor(kCrDefault); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

void OpenSQL(THRWebServiceClient& client, const String& statement, TClientDataSet& dataset) {
  if (!client.RIO) return;
  String envelope = EncodeRequest(client, statement);
  if (!CheckConnected(client)) return;
  DropContent(dataset);
  if (client.OnStatus) {
    String label;
    GetLabel(client, u"000136", label);
    client.OnStatus(0, label);
  }

  String error;
  String answer;
  try {
    answer = client.Service->D_ExecuteQueryWithNoFielInfo(envelope);
    if (answer.starts_with(u"SYS")) error = answer;
  } catch (const std::exception& e) {
    error = MessageOf(e);
  }
  if (error.empty() && HoldsThreadTicket(answer)) {
    // The ticket goes back inside an envelope, like any statement.
    String poll = EncodeRequest(client, answer);
    WaitThreadAnswer(client, poll, error, answer);
  }
  if (error.empty()) LoadAnswer(client, std::move(answer), &dataset, error);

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
  constexpr int kMaxPolls = 6000;
  WaitCursor cursor;
  uint32_t delay = 100;
  bool waiting = false;
  for (int poll = 0; poll < kMaxPolls; ++poll) {
    String reply = client.Service->D_ExecuteQueryWithNoFielInfo(envelope);
    waiting = Trim(reply) == u"WAIT";
    if (!waiting) {
      answer = std::move(reply);
      error.clear();
      return;
    }
    Host().Sleep(delay);
    delay += 50;
    if (delay >= 1000) delay = 500;
    Host().ProcessMessages();
  }
  if (waiting) error = u"ERROR:TimeOut";
}

}  // namespace hr
