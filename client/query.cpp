#include "client/query.h"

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
  if (error.empty() && answer.find(u"THREAD_") != String::npos) {
    // The ticket goes back inside an envelope, like any statement.
    String poll = EncodeRequest(client, answer);
    WaitThreadAnswer(client, poll, error, answer);
  }
  if (error.empty()) LoadAnswer(client, answer, &dataset, error);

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
