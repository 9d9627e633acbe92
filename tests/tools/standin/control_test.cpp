// The /__standin/ test API: request log, failure injection, state access.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/standin.h"
#include "tests/tools/standin/raw_http.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

TEST(StandinControl, RecordsEveryRequestAsReceived) {
  StandinServer server({.users = {{"alice", "s3cret"}}});
  ASSERT_TRUE(server.running()) << server.error();
  std::string token = server.login();
  // Drops the login from the log, so the two requests below are entries 0 and 1.
  ASSERT_TRUE(server.clearRequests());
  // Raw, so the target goes out exactly as written.
  RawConnection conn(server.port());
  conn.send(
      "GET /v1/config/projects/*?id=a+b&col=%2Fx&col=y HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Authorization: Bearer " +
      token + "\r\nContent-Length: 2\r\n\r\n{}");
  // Reading the reply before sending the next request fixes the order of the log entries.
  ASSERT_EQ(conn.read().status(), 200);
  server.request("POST", "/v1/config/projects/p1", R"({"name": "n"})", token);

  auto log = server.requests();
  ASSERT_EQ(log.size(), 2u) << log.dump();
  EXPECT_EQ(log[0]["method"], "GET");
  EXPECT_EQ(log[0]["path"], "/v1/config/projects/*");
  // The raw query is kept untouched beside the decoded form in params.
  EXPECT_EQ(log[0]["query"], "id=a+b&col=%2Fx&col=y");
  // Decoding turns "a+b" into "a b" and "%2Fx" into "/x". A name given once stays a string, while
  // col, given twice, becomes an array in the order sent.
  EXPECT_EQ(log[0]["params"], json::parse(R"({"id": "a b", "col": ["/x", "y"]})"));
  EXPECT_EQ(log[0]["headers"]["Authorization"], "Bearer " + token);
  EXPECT_EQ(log[0]["body"], "{}");
  EXPECT_EQ(log[1]["method"], "POST");
  EXPECT_EQ(log[1]["headers"]["Content-Type"], "application/json");
  EXPECT_EQ(log[1]["body"], R"({"name": "n"})");
  // The recorded headers should hold what the client sent, not entries added on the server's side.
  EXPECT_FALSE(log[1]["headers"].contains("REMOTE_ADDR"));

  // After clearing, the log reads as an empty array rather than null.
  ASSERT_TRUE(server.clearRequests());
  EXPECT_EQ(server.requests(), json::array());
}

TEST(StandinControl, FailsTheNextMatchingRequests) {
  StandinServer server({.users = {{"alice", "s3cret"}}});
  ASSERT_TRUE(server.running()) << server.error();
  std::string token = server.login();
  const std::string list = "/v1/config/projects/*";

  ASSERT_TRUE(server.fail(
      {{"path", list}, {"status", 500}, {"body", R"({"error": "boom"})"}, {"count", 2}}));
  // The rule has a count of 2, so both of these use it up and the request after the loop is
  // answered normally.
  for (int i = 0; i < 2; ++i) {
    auto reply = server.request("GET", list + "?id=x", "{}", token);  // the query does not count
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, R"({"error": "boom"})");
  }
  EXPECT_EQ(server.request("GET", list, "{}", token).status, 200);

  // A method narrows the match; other paths are untouched.
  ASSERT_TRUE(server.fail({{"method", "POST"},
                           {"path", "/v1/config/projects/p1"},
                           {"status", 404},
                           {"body", "not json"}}));
  // Neither this GET nor the POST to p2 matches, so neither uses up the rule. It is still waiting
  // for the POST to p1 that follows.
  EXPECT_EQ(server.request("GET", "/v1/config/projects/p1", "", token).status, 200);
  EXPECT_EQ(server.request("POST", "/v1/config/projects/p2", "{}", token).status, 200);
  auto failed = server.request("POST", "/v1/config/projects/p1", "{}", token);
  EXPECT_EQ(failed.status, 404);
  // The body goes out as given, even when it is not JSON, so clients can be tested on broken
  // replies.
  EXPECT_EQ(failed.body, "not json");

  // The login fails like any other path, before the key is looked at.
  ASSERT_TRUE(server.fail(
      {{"path", "/v1/config/login"}, {"status", 401}, {"body", R"({"error": "bad key"})"}}));
  // The right key is sent, but the injected 401 leaves login() with an empty token. The rule gave
  // no count and is spent after one use, so the next login succeeds.
  EXPECT_TRUE(server.login().empty());
  EXPECT_FALSE(server.login().empty());
}

TEST(StandinControl, CloseMidBodyBreaksTheReplyOff) {
  StandinServer server({.users = {{"alice", "s3cret"}}});
  ASSERT_TRUE(server.running()) << server.error();
  std::string token = server.login();
  // This body is 40 bytes long. The reply announces 40 but sends only the first 20, which end
  // inside the first id: {"result": [{"id": "
  std::string body = R"({"result": [{"id": "p1"}, {"id": "p2"}]})";
  ASSERT_TRUE(
      server.fail({{"path", "/v1/config/projects/*"}, {"mode", "close-mid-body"}, {"body", body}}));
  // A raw connection lets the test compare the announced length with what arrived.
  RawConnection conn(server.port());
  conn.send("GET /v1/config/projects/* HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
            token + "\r\n\r\n");
  auto reply = conn.read();
  // The rule sets no status, and the client sees 200, so only the length and the close reveal the
  // broken reply.
  EXPECT_EQ(reply.status(), 200);
  EXPECT_EQ(reply.announced, body.size());
  EXPECT_EQ(reply.body, body.substr(0, body.size() / 2));
  EXPECT_TRUE(reply.closed);
  // The next request is served again.
  EXPECT_EQ(server.request("GET", "/v1/config/projects/*", "", token).status, 200);
}

TEST(StandinControl, HangDelaysThenAnswers) {
  StandinServer server({.users = {{"alice", "s3cret"}}});
  ASSERT_TRUE(server.running()) << server.error();
  std::string token = server.login();
  const std::string path = "/v1/config/projects/*";
  struct Case {
    json rule;
    int status;
  };
  // Without a status the delayed request gets its usual answer, and with one it gets that status
  // after the same delay.
  std::vector<Case> cases = {
      {{{"path", path}, {"mode", "hang-ms"}, {"ms", 300}}, 200},
      {{{"path", path}, {"mode", "hang-ms"}, {"ms", 300}, {"status", 503}}, 503},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(server.fail(c.rule));
    // The clock starts after the rule is in place, so only the delayed request is timed. A steady
    // clock is not moved by changes to the system time.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.request("GET", path, "", token).status, c.status) << c.rule.dump();
    // Only the lower bound is checked, since a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  }
}

TEST(StandinControl, RejectsMalformedFailureRules) {
  StandinServer server;
  ASSERT_TRUE(server.running()) << server.error();
  // In order: no path, an unknown mode, hang-ms without ms, a count of zero, a status that is not
  // an HTTP status, a body that is not a string, and a rule that is not an object.
  for (const char* rule :
       {R"({"status": 500})", R"({"path": "/v1/x", "mode": "explode"})",
        R"({"path": "/v1/x", "mode": "hang-ms"})", R"({"path": "/v1/x", "count": 0})",
        R"({"path": "/v1/x", "status": 42})", R"({"path": "/v1/x", "body": 5})", "[]"}) {
    EXPECT_EQ(server.request("POST", "/__standin/fail", rule).status, 400) << rule;
  }
}

TEST(StandinControl, StateCanBeReadReplacedAndReset) {
  StandinServer server;
  ASSERT_TRUE(server.running()) << server.error();
  // The login comes before the state is replaced, and its token goes on working because tokens are
  // not part of that state.
  std::string token = server.login();
  json state = json::parse(R"({"resources": {
      "project": {"p9": {"segments": {"project": "p9"}, "value": {"name": "Nine"}}},
      "secret": {"p9/s1": {"segments": {"project": "p9", "id": "s1"}, "value": {"type": "env"}}}}})");
  ASSERT_TRUE(server.setState(state));
  // The state reads back exactly as it was put in, so a test can save it and restore it later.
  EXPECT_EQ(server.state(), state);
  // A listed item is put together from both halves of the stored entry: the id p9 comes from
  // segments and the name from value.
  EXPECT_EQ(server.request("GET", "/v1/config/projects/*", "", token).json(),
            json::parse(R"({"result": [{"id": "p9", "name": "Nine"}]})"));
  EXPECT_EQ(server.request("GET", "/v1/runner/p9/secrets", "", token).json()["result"][0]["id"],
            "s1");

  // The shape is checked at each depth: the top level, resources, an entry, and the segments and
  // value inside it.
  for (const char* bad :
       {"[]", R"({"resources": []})", R"({"resources": {"project": {"p": 1}}})",
        R"({"resources": {"project": {"p": {"segments": {"project": 1}, "value": 1}}}})"}) {
    EXPECT_EQ(server.request("PUT", "/__standin/state", bad).status, 400) << bad;
  }
  // A refused state must leave the earlier one whole, not half replaced.
  EXPECT_EQ(server.state(), state);

  // Sets up a failure that is never triggered, so the last request can show that the reset removed
  // it.
  ASSERT_TRUE(server.fail({{"path", "/v1/x"}}));
  ASSERT_TRUE(server.reset());
  // A reset goes back to no resources at all, not to the state that was put in above.
  EXPECT_EQ(server.state(), json::parse(R"({"resources": {}})"));
  EXPECT_EQ(server.requests(), json::array());
  // Tokens outlive a reset, and the pending failure is gone.
  EXPECT_EQ(server.request("GET", "/v1/x", "", token).status, 404);
}

TEST(StandinControl, IsOffUnlessAskedFor) {
  StandinServer server({.control = false});
  ASSERT_TRUE(server.running()) << server.error();
  // With control off the path is simply unknown, so even these requests without a token get 404.
  EXPECT_EQ(server.request("GET", "/__standin/requests").status, 404);
  EXPECT_EQ(server.request("POST", "/__standin/fail", R"({"path": "/v1/config/login"})").status,
            404);
  // Had the rule above been taken in spite of its 404, this login would have failed.
  EXPECT_FALSE(server.login().empty());
}

}  // namespace
}  // namespace vorlane::testing
