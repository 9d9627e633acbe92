// The real transport against the stand-in server over loopback: what the
// server received and what the caller and the log saw.
#include "cmd/utils/transport/transport.h"

#include "cmd/utils/default_project.h"
#include "tests/cmd/utils/transport/signed_in.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

class TransportTest : public SignedInTest {};

TEST_F(TransportTest, RequestCarriesUrlQueryBodyAndBearerToken) {
  json reply;
  ASSERT_TRUE(transport::Client().MakeHTTPRequest("GET", "/v1/config/projects/*?z=1&b=2",
                                                  {{"id", "a b"}, {"b", "3"}, {"e", "é/&=~-_.+"}},
                                                  &reply));
  EXPECT_TRUE(reply.contains("result"));
  auto all = server_.requests();
  // A single call costs two requests: the login with the account's key, then the call itself with
  // the token from that reply.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["path"], "/v1/config/login");
  EXPECT_EQ(all[0]["query"], "cli=true");
  EXPECT_EQ(all[0]["body"], json({{"key", server_.key()}, {"user", server_.user()}}).dump());
  EXPECT_EQ(all[0]["headers"]["Content-Type"], "application/json");
  const auto& r = all[1];
  EXPECT_EQ(r["method"], "GET");
  EXPECT_EQ(r["path"], "/v1/config/projects/*");
  // The parameters are merged with the query already in the URL and sorted by name, and the
  // repeated "b" keeps both values, the URL's first. A space becomes "+", so a real "+" has to be
  // sent as %2B. "é" is escaped as its two UTF-8 bytes, while "~", "-", "_" and "." stay as they
  // are.
  EXPECT_EQ(r["query"], "b=2&b=3&e=%C3%A9%2F%26%3D~-_.%2B&id=a+b&z=1");
  // Even a GET carries an empty JSON object, though without a Content-Type.
  EXPECT_EQ(r["body"], "{}");
  EXPECT_TRUE(r["headers"]["Authorization"].get<std::string>().starts_with("Bearer "));
  // "Bearer " is 7 characters long, so this requires a token after it.
  EXPECT_GT(r["headers"]["Authorization"].get<std::string>().size(), 7u);
  EXPECT_FALSE(r["headers"].contains("Content-Type"));
}

TEST_F(TransportTest, ProjectListTwinSendsNoBody) {
  ASSERT_TRUE(utils::GetProjectsFromVorlane());
  auto r = apiRequests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["body"], "");
  // Either no Content-Length or a length of "0" is accepted. The lookup on the second line runs
  // only when the header is present.
  EXPECT_FALSE(r[0]["headers"].contains("Content-Length") &&
               r[0]["headers"]["Content-Length"] != "0");
}

TEST_F(TransportTest, EmptyLoginTokenMeansNoAuthorizationHeader) {
  // The login succeeds but its reply holds no token. The call is still sent, without the header,
  // and is not given up.
  ASSERT_TRUE(server_.fail({{"path", "/v1/config/login"}, {"status", 200}, {"body", "{}"}}));
  ASSERT_TRUE(server_.fail({{"path", "/v1/x"}, {"status", 200}, {"body", "{\"result\":[]}"}}));
  ASSERT_TRUE(transport::Client().MakeHTTPRequest("POST", "/v1/x", {}, nullptr));
  auto r = apiRequests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_FALSE(r[0]["headers"].contains("Authorization"));
  EXPECT_EQ(r[0]["body"], "{}");
}

// Every row of the failure table, seen from both sides.
TEST_F(TransportTest, FailureTable) {
  // The rows also pin the order of the checks: the body is examined before the status. So a 204
  // without a body is reported as empty and an HTML 404 as not JSON, while a status error needs a
  // body that parses. Only 200 counts as success; even 201 with a good body fails.
  struct Case {
    std::string name;
    json rule;            // injected on the API path (or the login)
    std::string error;    // the returned error contains this
    std::string logged;   // the log contains this ("" for none)
    bool transportEntry;  // whether "error while getting service" appears
  } cases[] = {
      {"500 with error",
       {{"status", 500}, {"body", R"({"error":"boom"})"}},
       "received invalid status code (500)",
       "error while getting service got http status code 500 Internal Server Error - boom",
       true},
      {"201 is a failure",
       {{"status", 201}, {"body", R"({"result":[]})"}},
       "received invalid status code (201)",
       "got http status code 201 Created - ",
       true},
      {"204 is a failure", {{"status", 204}, {"body", ""}}, "body is empty", "", false},
      {"404 not json", {{"status", 404}, {"body", "<html>nope</html>"}}, "not JSON", "", false},
      {"200 empty body", {{"status", 200}, {"body", ""}}, "body is empty", "", false},
      {"200 not json", {{"status", 200}, {"body", "{\"result\": ["}}, "not JSON", "", false},
      {"closed mid-body",
       {{"mode", "close-mid-body"}, {"body", R"({"result":[{"id":"x"}]})"}},
       "failed",
       "",
       false},
      {"login refused",
       {{"path", "/v1/config/login"}, {"status", 401}, {"body", R"({"error":"bad key"})"}},
       "Couldn't get account details or login token",
       "error in login got http status code 401 with error message - bad key",
       false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the rules and recorded requests of the previous row, on which the count of one
    // request below depends.
    ASSERT_TRUE(server_.reset());
    json rule = c.rule;
    // Rows that name no path apply to the API call; the login row brings its own.
    if (!rule.contains("path")) rule["path"] = "/v1/config/projects/p1";
    ASSERT_TRUE(server_.fail(rule));
    CaptureStderr();
    json target;
    auto st = transport::Client().MakeHTTPRequest("GET", "/v1/config/projects/p1", {}, &target);
    std::string log = GetCapturedStderr();
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message.find(c.error), std::string::npos) << st.error().message;
    if (!c.logged.empty()) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    // This entry is written only when the reply was valid JSON with the wrong status, so its
    // absence is checked as strictly as its presence.
    EXPECT_EQ(log.find("error while getting service") != std::string::npos, c.transportEntry)
        << log;
    if (c.name == "login refused") {
      EXPECT_EQ(st.error().message, "Couldn't get account details or login token");
      // Without a login there must be no API request at all.
      EXPECT_TRUE(apiRequests().empty());
    } else {
      // Exactly one request also means that a failed call is not tried again.
      EXPECT_EQ(apiRequests().size(), 1u);
    }
  }
}

TEST_F(TransportTest, ClearErrorsWhenTheServerCannotBeReached) {
  // The host ends in ".invalid", a domain reserved so that it does not resolve. The TLS row speaks
  // https to the server's plain HTTP port.
  struct Case {
    std::string name, url, error;
  } cases[] = {
      {"no account address", "", "invalid URL"},
      {"unknown host", "http://no-such-host.invalid:4122", "could not resolve host"},
      {"tls to a plain server", "https://127.0.0.1:" + std::to_string(server_.port()), "TLS"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewrites the accounts file, so the next client reads the new address.
    useServer(c.url);
    // The same call is made twice: first with the log discarded, to check the returned error, then
    // with it captured, to look for the cause.
    utils::SetLogSink(utils::Sink::Discard);
    auto st = transport::Client().MakeHTTPRequest("GET", "/v1/config/projects/*", {}, nullptr);
    utils::SetLogSink(utils::Sink::Stderr);
    ASSERT_FALSE(st);
    // Whatever the cause, the caller sees this one general message, because the login is the first
    // request to fail.
    EXPECT_EQ(st.error().message, "Couldn't get account details or login token");
    // The cause is in the login's own entry.
    CaptureStderr();
    (void)transport::Client().MakeHTTPRequest("GET", "/v1/config/projects/*", {}, nullptr);
    std::string log = GetCapturedStderr();
    EXPECT_NE(log.find(c.error), std::string::npos) << log;
  }
  useServer(server_.url());
  // The address is valid again but nothing listens on the port any more, which gives a refusal and
  // not a lookup or TLS error.
  server_.stop();
  CaptureStderr();
  auto st = transport::Client().MakeHTTPRequest("GET", "/v1/config/projects/*", {}, nullptr);
  std::string log = GetCapturedStderr();
  ASSERT_FALSE(st);
  EXPECT_NE(log.find("connection refused"), std::string::npos) << log;
}

TEST_F(TransportTest, KeyAndTokenNeverLogged) {
  // The most detailed level is where a key or token would be most likely to slip out. TearDown
  // sets the level back to "info".
  utils::SetLogLevel("debug");
  ASSERT_TRUE(server_.fail(
      {{"path", "/v1/config/projects/p"}, {"status", 500}, {"body", R"({"error":"boom"})"}}));
  CaptureStderr();
  (void)transport::Client().MakeHTTPRequest("GET", "/v1/config/projects/p", {}, nullptr);
  (void)transport::Client().MakeHTTPRequest("GET", "/v1/config/projects/*", {}, nullptr);
  (void)utils::GetProjectsFromVorlane();
  std::string log = GetCapturedStderr();
  // Proves that the log was captured and has content; the absence checks below would pass on an
  // empty one.
  EXPECT_NE(log.find("boom"), std::string::npos);
  EXPECT_EQ(log.find(server_.key()), std::string::npos) << log;
  for (auto& r : server_.requests()) {
    // Login requests carry no token, so they are passed over.
    if (!r["headers"].contains("Authorization")) continue;
    // Cuts off the 7 characters of "Bearer " so that the token is searched for by itself, even
    // where the log might print it without the prefix.
    std::string token = r["headers"]["Authorization"].get<std::string>().substr(7);
    EXPECT_EQ(log.find(token), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace vorlane::testing
