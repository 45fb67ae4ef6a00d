/*
 * Tests the reading of request envelopes by packing a session and a statement, appending a mode
 * tag and decoding the result. The cases cover the four tags, a statement that holds the
 * separator, the ANSI code page and envelopes that must be refused.
 */
#include "service/request_envelope.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "cipher/session_request.h"
#include "platform/base64/base64.h"
#include "platform/text/text.h"

namespace hr {
namespace {

TEST(RequestEnvelopeTest, ReadsSessionTagAndStatementOfEveryTag) {
  struct Case {
    const char* tag;
    ModeTag expected;
  };
  for (const Case& c : {Case{"2011XE1", ModeTag::kWrapped}, Case{"2011XE4", ModeTag::kPlain},
                        Case{"2011XE5", ModeTag::kThreaded}, Case{"2012XE0", ModeTag::kZipped}}) {
    const RequestEnvelope e =
        DecodeRequestEnvelope(PackSessionRequest("1001", "select 1") + c.tag);
    EXPECT_EQ(e.tag, c.expected) << c.tag;
    EXPECT_EQ(e.session, 1001);
    EXPECT_EQ(e.statement, "select 1");
  }
}

TEST(RequestEnvelopeTest, LongStatementsSurviveTheLineBreaksAndSeparatorsInside) {
  // Longer than one base64 line, with the separator again inside the statement.
  const std::string statement = "select '%%%%|||' as S, " + std::string(200, 'x');
  const RequestEnvelope e = DecodeRequestEnvelope(PackSessionRequest("-3", statement) + "2011XE4");
  EXPECT_EQ(e.session, -3);
  EXPECT_EQ(e.statement, statement);
}

TEST(RequestEnvelopeTest, StatementComesFromTheAnsiCodePage) {
  // The reset follows each change of the variable, so that the new setting is the one used here
  // and CP936 does not stay in force for later tests. A failed EXPECT_EQ does not end the test, so
  // the cleanup still runs.
  setenv("HR_ANSI_CODEPAGE", "CP936", 1);
  ResetAnsiCodePage();
  const RequestEnvelope e =
      DecodeRequestEnvelope(PackSessionRequest("7", ToAnsi(u"select '张伟'")) + "2011XE4");
  EXPECT_EQ(e.statement, "select '张伟'");
  unsetenv("HR_ANSI_CODEPAGE");
  ResetAnsiCodePage();
}

TEST(RequestEnvelopeTest, RefusesEnvelopesItCannotRead) {
  // The first two are shorter than the seven characters of a tag. The last three have a tag and a
  // separator but no usable session: an empty one, one with a letter, and one above 2147483647.
  const std::string cases[] = {
      "",
      "2011XE",
      PackSessionRequest("1", "select 1"),             // no tag
      PackSessionRequest("1", "select 1") + "2011XE9",  // unknown tag
      Base64Encode("1 select 1") + "2011XE4",           // no separator
      "not base64 at all!2011XE4",
      PackSessionRequest("", "select 1") + "2011XE4",
      PackSessionRequest("12a", "select 1") + "2011XE4",
      PackSessionRequest("99999999999", "select 1") + "2011XE4",
  };
  for (const std::string& text : cases) {
    EXPECT_THROW(DecodeRequestEnvelope(text), MalformedRequest) << text;
  }
}

}  // namespace
}  // namespace hr
