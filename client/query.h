// Running SQL text on the server: request envelopes, answers into an in-memory
// dataset or a single value, threaded queries, and logging in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/hr_web_service_client.h"
#include "platform/dataset/client_dataset.h"

namespace hr {

// The envelope of a statement: the session number and the statement framed in
// base64, then the mode tag the client's answer flags call for. Clears
// NextQueryThreaded whatever tag it chose.
String EncodeRequest(THRWebServiceClient& client, const String& statement);

// Runs the statement and leaves its answer in dataset, open on its first
// record. On any failure the dataset is left closed and empty; the error text
// is not returned. Returns at once when the client has no RIO or cannot
// connect.
void OpenSQL(THRWebServiceClient& client, const String& statement, TClientDataSet& dataset);

// value becomes the server's trimmed answer to the statement, or empty text
// when the client cannot connect. A failed call reaches the caller.
void ExecScalar(THRWebServiceClient& client, const String& statement, const String& connection,
                String& value);

// Unwraps answer as the client's flags say and loads it into dataset; a lost
// session logs the client in again. On failure error becomes "SYS:" and the
// message, which is also shown as "ERROR010:" and the message.
void LoadAnswer(THRWebServiceClient& client, const String& answer, TClientDataSet* dataset, String& error);
// The same for an answer the caller is done with: its text is released as soon
// as the packet is out of it, so a large answer is not held beside its packet.
void LoadAnswer(THRWebServiceClient& client, String&& answer, TClientDataSet* dataset, String& error);
// The same for the answer as the UTF-8 text it arrived in: a plain packet is
// loaded from these very bytes.
void LoadAnswerUtf8(THRWebServiceClient& client, std::string&& answer, TClientDataSet* dataset, String& error);
// The same with the packet a decoder made of this very answer while it
// arrived (answer_decoder.h), taken instead of decoding the text again.
class TAnswerDecoder;
void LoadAnswerUtf8(THRWebServiceClient& client, std::string&& answer, TAnswerDecoder* decoded,
                    TClientDataSet* dataset, String& error);

// Polls a threaded query with envelope until its answer is no longer "WAIT",
// at most 6000 times with growing delays, pumping the host's messages between
// polls. error becomes "ERROR:TimeOut" when it never finished.
void WaitThreadAnswer(THRWebServiceClient& client, const String& envelope, String& error, String& answer);

// Replaces the zlib stream in stream with its inflated bytes. Raises when the
// stream is corrupt or truncated, or inflates to more than MaxInflatedAnswer().
void InflateAnswer(THRWebServiceClient& client, std::string& stream);

// The most bytes a compressed answer may inflate to: HR_INFLATE_LIMIT (bytes)
// when set, else 256 MiB in a 32-bit process (the Windows build) and 1 GiB
// in a 64-bit one. Raises when HR_INFLATE_LIMIT is not a positive number.
int64_t MaxInflatedAnswer();

// What an answer holds in place of the rows of a query the service runs on a
// thread: its ticket, which the client polls with.
inline constexpr std::string_view kThreadTicket = "THREAD_";
// Whether text holds kThreadTicket anywhere.
bool HoldsThreadTicket(std::string_view text);

// Opens the server session for user_name, remembers the credentials, stores the
// enciphered service address in the install folder and reads the server's
// answer options and title. Answers the server's Login result.
int32_t ClientLogin(THRWebServiceClient& client, const String& user_name, const String& password);

}  // namespace hr
