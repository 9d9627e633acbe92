// Start-up, login and bearer checks of the stand-in, against the real binary.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/standin.h"
#include "tests/tools/standin/raw_http.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

TEST(StandinStartup, GeneratesAnAdminKeyWhenNoUserIsGiven) {
  StandinServer server;
  ASSERT_TRUE(server.running()) << server.error();
  EXPECT_EQ(server.user(), "admin");
  // The length is part of what callers can count on for a generated key.
  EXPECT_EQ(server.key().size(), 32u);
  // The listening line comes last: tests wait for it.
  EXPECT_TRUE(server.startupOutput().starts_with("generated access key for user admin: "));
  // Shows that the generated key is accepted at login, not merely printed.
  EXPECT_FALSE(server.login().empty());
  // Stopping must end the process with exit code 0.
  EXPECT_EQ(server.stop(), 0);
}

TEST(StandinStartup, TakesUsersFromTheEnvironment) {
  // Commas separate the users, and a colon separates each name from its key.
  StandinServer server({.env = {{"VORLANE_STANDIN_USERS", "bob:k1,carol:k2"}}});
  ASSERT_TRUE(server.running()) << server.error();
  // When users are given, no admin key is made up beside them.
  EXPECT_EQ(server.startupOutput().find("generated"), std::string::npos);
  // Logs in as both users, so a parser that kept only the first or last entry would be noticed.
  for (auto [user, key] : {std::pair{"bob", "k1"}, std::pair{"carol", "k2"}}) {
    json body = {{"key", key}, {"user", user}};
    EXPECT_EQ(server.request("POST", "/v1/config/login?cli=true", body.dump()).status, 200) << user;
  }
}

TEST(StandinStartup, RefusesHostsOffTheLoopback) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
  };
  // Covers the host given as a separate argument, joined with "=", and through the environment.
  // The values include the IPv4 and IPv6 wildcards as well as private addresses, since none of
  // these is loopback.
  std::vector<Case> cases = {
      {{"--host", "0.0.0.0"}, {}},
      {{"--host", "192.168.1.10"}, {}},
      {{"--host=::"}, {}},
      {{}, {{"VORLANE_STANDIN_HOST", "10.1.2.3"}}},
  };
  for (const auto& c : cases) {
    ProcOptions options;
    options.env = c.env;
    options.timeout = std::chrono::seconds(10);
    auto result = RunProcess(StandinPath(), c.args, options);
    EXPECT_NE(result.exitCode, 0) << result.out;
    EXPECT_NE(result.err.find("non-loopback"), std::string::npos) << result.err;
    // The refusal has to come before the server announces that it is listening.
    EXPECT_EQ(result.out.find("listening on"), std::string::npos);
  }
}

TEST(StandinLogin, AcceptsOnlyTheRightKeyAndAWellFormedBody) {
  StandinServer server({.users = {{"alice", "s3cret"}, {"bob", "other"}}});
  ASSERT_TRUE(server.running()) << server.error();
  struct Case {
    std::string body;
    int status;
  };
  // A well-formed body with the wrong pair gives 401, and one that is not an object with string
  // members key and user gives 400. Bob's valid key sent as alice gives 401, so keys are tied to
  // their user.
  std::vector<Case> cases = {
      {R"({"key": "s3cret", "user": "alice"})", 200},
      {R"({"key": "other", "user": "bob"})", 200},
      {R"({"key": "other", "user": "alice"})", 401},
      {R"({"key": "s3cret", "user": "mallory"})", 401},
      {R"({"key": "", "user": ""})", 401},
      {"not json", 400},
      {"[]", 400},
      {R"({"user": "alice"})", 400},
      {R"({"key": 1, "user": "alice"})", 400},
  };
  for (const auto& c : cases) {
    auto reply = server.request("POST", "/v1/config/login?cli=true", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    auto parsed = reply.json();
    // Asserted first because indexing an array or a discarded value by name would throw.
    ASSERT_TRUE(parsed.is_object()) << reply.body;
    if (c.status == 200) {
      EXPECT_TRUE(parsed["token"].is_string() && !parsed["token"].get<std::string>().empty());
    } else {
      EXPECT_TRUE(parsed["error"].is_string()) << reply.body;
    }
  }
  // Every login issues a token of its own.
  EXPECT_NE(server.login(), server.login());
}

TEST(StandinLogin, EveryOtherApiRequestNeedsAnIssuedToken) {
  StandinServer server({.users = {{"alice", "s3cret"}}});
  ASSERT_TRUE(server.running()) << server.error();
  std::string token = server.login();
  ASSERT_FALSE(token.empty());
  // The third path does not exist, yet without a token it must answer 401 like the others. The
  // token check therefore comes before the lookup of the path.
  for (std::string target :
       {"/v1/config/projects/*", "/v1/runner/p1/services", "/v1/no/such/path"}) {
    // The last value is a real token with one character added, so matching only its beginning
    // would wrongly let it in.
    for (std::string bad : {std::string(), std::string("not-a-token"), token + "x"}) {
      auto reply = server.request("GET", target, "", bad);
      EXPECT_EQ(reply.status, 401) << target << " with " << bad;
      EXPECT_TRUE(reply.json()["error"].is_string());
    }
  }
  EXPECT_EQ(server.request("GET", "/v1/config/projects/*", "", token).status, 200);
  // With the token in place, the same unknown path now gives 404.
  EXPECT_EQ(server.request("GET", "/v1/no/such/path", "", token).status, 404);
}

// The client sends "{}" with its GETs and reuses one connection for many requests.
TEST(StandinConnection, ServesManyRequestsWithBodiesOnOneConnection) {
  StandinServer server({.users = {{"alice", "s3cret"}}});
  ASSERT_TRUE(server.running()) << server.error();
  std::string token = server.login();
  RawConnection conn(server.port());
  ASSERT_TRUE(conn.connected());
  for (int i = 0; i < 200; ++i) {
    // Every third request is a POST: i = 2, 5, 8 and so on, to projects p2, p5, p8. The rest list
    // the projects.
    std::string method = i % 3 == 2 ? "POST" : "GET";
    std::string target =
        method == "GET" ? "/v1/config/projects/*" : "/v1/config/projects/p" + std::to_string(i);
    // The GETs carry a body too. If the server left those two bytes unread, they would run into
    // the start of the next request on this connection.
    ASSERT_TRUE(conn.send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                          "Authorization: Bearer " + token + "\r\nContent-Length: 2\r\n\r\n{}"));
    auto reply = conn.read();
    ASSERT_EQ(reply.status(), 200) << "request " << i << ": " << reply.head << reply.body;
    // One closed connection would break the rest of the loop, so this stops at the request where
    // it happened.
    ASSERT_FALSE(reply.closed) << "request " << i;
  }
  auto log = server.requests();
  ASSERT_TRUE(log.is_array());
  ASSERT_EQ(log.size(), 201u);  // the login, then the 200
  // Entry 0 is the login, so entry 1 is the request with i = 0, a GET.
  EXPECT_EQ(log[1]["method"], "GET");
  EXPECT_EQ(log[1]["body"], "{}");
}

TEST(StandinConnection, ServesFiftyClientsAtOnce) {
  StandinServer server({.users = {{"alice", "s3cret"}}});
  ASSERT_TRUE(server.running()) << server.error();
  std::string token = server.login();
  // Counted from 50 threads at once, hence atomic.
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 50; ++c) {
    // c is captured by value because the loop goes on changing it while the threads run. The rest
    // is captured by reference and stays alive until the joins below.
    clients.emplace_back([&, c] {
      RawConnection conn(server.port());
      // A client that loses its connection stops early, which shows up as a total below 1000.
      for (int i = 0; i < 20 && conn.connected(); ++i) {
        conn.send("GET /v1/config/projects/p" + std::to_string(c) +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n");
        if (conn.read().status() == 200) ++ok;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok.load(), 50 * 20);
}

}  // namespace
}  // namespace vorlane::testing
