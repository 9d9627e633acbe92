// The log stream: lines reach standard output as they arrive.
#include "cmd/utils/transport/transport.h"
#include "tests/cmd/utils/transport/signed_in.h"

namespace vorlane::testing {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

class LogsTest : public SignedInTest {};

TEST_F(LogsTest, WritesLinesSkipsBlankOnesAndKeepsTheUnterminatedLast) {
  // A blank line is dropped wherever it stands, and a last line without a line end is written
  // without one: "a\n\nb\nc" gives "a\nb\nc".
  struct Case {
    std::string body, out;
  } cases[] = {
      {"a\n\nb\nc", "a\nb\nc"},
      {"a\n\n\n", "a\n"},
      {"", ""},
      {"only", "only"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_TRUE(server_.fail(
        {{"path", "/v1/runner/p/services/s/logs"}, {"status", 200}, {"body", c.body}}));
    // Both streams are captured because the hint about ctrl + c belongs on standard error, leaving
    // only log lines on standard output for a pipe.
    CaptureStdout();
    CaptureStderr();
    auto st = transport::Client().GetLogs("/v1/runner/p/services/s/logs?replicaId=r1");
    // Both captures end before the first assertion; one left open by an early return would break
    // the next test that captures.
    std::string err = GetCapturedStderr();
    std::string out = GetCapturedStdout();
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(out, c.out);
    EXPECT_NE(err.find("Press ctrl + c to exit"), std::string::npos);
  }
  auto r = apiRequests();
  ASSERT_FALSE(r.empty());
  // The query given inside the path must arrive as a query, not as part of the path.
  EXPECT_EQ(r.back()["query"], "replicaId=r1");
  EXPECT_EQ(r.back()["body"], "");
}

TEST_F(LogsTest, FailedReplyIsOneEntryAndTheStatusError) {
  ASSERT_TRUE(
      server_.fail({{"path", "/v1/l"}, {"status", 404}, {"body", R"({"error":"no such"})"}}));
  CaptureStderr();
  auto st = transport::Client().GetLogs("/v1/l");
  std::string err = GetCapturedStderr();
  ASSERT_FALSE(st);
  // The caller gets the bare status, while the server's own explanation goes to the log.
  EXPECT_EQ(st.error().message, "received invalid status code (404)");
  EXPECT_NE(err.find("error while getting service logs got error no such"), std::string::npos);
  // The hint appears only once the stream has been accepted.
  EXPECT_EQ(err.find("Press ctrl + c"), std::string::npos);

  ASSERT_TRUE(server_.fail({{"path", "/v1/l"}, {"status", 500}, {"body", "oops"}}));
  st = transport::Client().GetLogs("/v1/l");
  ASSERT_FALSE(st);
  // A failed reply whose body cannot be parsed is reported as such, and the status 500 gives way
  // to that error.
  EXPECT_NE(st.error().message.find("not JSON"), std::string::npos);
}

TEST_F(LogsTest, BrokenStreamKeepsWhatArrivedAndFails) {
  // The connection closes after 7 bytes, "one\n" and "two". The call has to fail, but what was
  // already received still has to be written.
  ASSERT_TRUE(
      server_.fail({{"path", "/v1/l"}, {"mode", "close-mid-body"}, {"body", "one\ntwo\nthree\n"}}));
  CaptureStdout();
  auto st = transport::Client().GetLogs("/v1/l");
  std::string out = GetCapturedStdout();
  EXPECT_FALSE(st);
  // Half of the 14 bytes arrived; the unterminated "two" is kept, not dropped.
  EXPECT_EQ(out, "one\ntwo");
}

}  // namespace
}  // namespace vorlane::testing
