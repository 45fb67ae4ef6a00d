/*
 * Builds the text sent for one statement: the packed session number and statement, followed by a
 * seven-character tag picked from the client's answer and threading settings.
 */
#include "cipher/session_request.h"
#include "client/query.h"

namespace hr {

namespace {

const char16_t* ModeTag(const THRWebServiceClient& client) {
  if (client.ZipAnswers) return u"2012XE0";
  if (!client.PlainAnswers) return u"2011XE1";
  if (client.ServerThreads && client.NextQueryThreaded) return u"2011XE5";
  return u"2011XE4";
}

}  // namespace

String EncodeRequest(THRWebServiceClient& client, const String& statement) {
  AnsiString packed = PackSessionRequest(ToAnsi(IntToStr(client.UserA0188)), ToAnsi(statement));
  String envelope = FromAnsi(packed) + ModeTag(client);
  // Cleared once the tag is chosen, so the setting covers a single envelope.
  client.NextQueryThreaded = false;
  return envelope;
}

}  // namespace hr
