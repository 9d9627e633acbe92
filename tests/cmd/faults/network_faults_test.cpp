// A server that stalls, trickles, breaks off or never stops, and proxies in the way: every
// command must end, clearly, naming who failed.
#include <gtest/gtest.h>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

class NetworkFaultsTest : public SignedInCli {
 protected:
  NetworkFaultsTest() { loginAnswers_ = "p1\n"; }
  void beforeLogin() override {
    seed("/v1/config/projects/p1", json{{"id", "p1"}, {"name", "p1"}});
  }
  std::string where() const { return "127.0.0.1:" + std::to_string(server_.port()); }
};

TEST_F(NetworkFaultsTest, StalledRepliesEndAtTheReadTimeout) {
  const std::string list = "/v1/config/projects/*";
  const std::string one = "/v1/config/projects/p1";
  const std::string body = R"({"result": [{"id": "p1"}]})";
  struct Case {
    std::string name;
    json rule;
    std::vector<std::string> args;
  };
  // The body is 26 bytes, so a trickle of one byte every 1.5 s would need about 39 s in all. Each
  // gap alone exceeds the 0.3 s limit, so the limit has to act on silence between bytes and not
  // only on the wait for the headers.
  const std::vector<Case> cases = {
      {"stall before the headers",
       {{"path", list}, {"mode", "hang-ms"}, {"ms", 8000}},
       {"get", "projects"}},
      {"stall after the headers",
       {{"path", list}, {"mode", "stall-after-headers"}, {"ms", 8000}, {"body", body}},
       {"get", "projects"}},
      {"a byte every 1.5 s",
       {{"path", one}, {"mode", "trickle"}, {"ms", 1500}, {"body", body}},
       {"delete", "projects"}},
      {"stalled sign-in",
       {{"path", "/v1/config/login"},
        {"mode", "stall-after-headers"},
        {"ms", 8000},
        {"body", "{}"}},
       {"get", "projects"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.fail(c.rule));
    auto started = std::chrono::steady_clock::now();
    // A short limit keeps the four cases quick; any request it cuts short
    // fails the same way.
    auto r = cli(c.args, "", {{"VORLANE_READ_TIMEOUT", "0.3"}});
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find("no data from " + where() + " for 0.3 s"), std::string::npos) << r.err;
    // Well below the 8 s stall: a client that simply waited the server out would fail here.
    EXPECT_LT(took, std::chrono::seconds(5));
    server_.reset();
    // Seeded again after the reset, so the next case finds the project.
    seed("/v1/config/projects/p1", json{{"id", "p1"}, {"name", "p1"}});
  }
}

TEST_F(NetworkFaultsTest, BrokenAndEndlessRepliesFailWithoutAborting) {
#if defined(__SANITIZE_ADDRESS__)
  // The cases run the program under a memory limit, which the address
  // sanitizer's shadow memory cannot live within.
  GTEST_SKIP() << "needs a memory limit, which AddressSanitizer builds cannot run under";
#endif
  const std::string list = "/v1/config/projects/*";
  struct Case {
    std::string name;
    json rule;
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"reset mid-body",
       {{"path", list}, {"mode", "close-mid-body"}, {"body", R"({"result": [{"id": "p1"}]})"}},
       {"get", "projects"},
       "request to " + where() + " failed"},
      {"endless body of a held reply",
       {{"path", "/v1/config/projects/p1"},
        {"mode", "endless"},
        {"body", "{\"x\": \""},
        {"repeat", "xxxxxxxxxxxxxxxx"}},
       {"delete", "projects"},
       "the reply from " + where() + " is too large to hold"},
      {"endless item of a list",
       {{"path", list}, {"mode", "endless"}, {"body", "{\"result\": [\""}, {"repeat", "yyyy"}},
       {"get", "projects"},
       "too large to hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.fail(c.rule));
    ProcOptions options;
    // RunCli is called directly because the memory limit goes in through the options; HOME must
    // then be pointed at the signed-in home by hand.
    options.env = {{"HOME", home_.path()}};
    options.unsetEnv = {"PROJECT", "LOG_LEVEL"};
    // Memory runs out long before the held-reply limit.
    options.memoryLimit = size_t{768} << 20;
    auto r = RunCli(c.args, options);
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
}

TEST_F(NetworkFaultsTest, ProxiesFollowTheRulesOfOtherTools) {
  const std::string dead = "127.0.0.1:" + std::to_string(DeadLoopbackPort());
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    std::string url;    // empty: the stand-in
    std::string error;  // empty: success
  };
  const std::vector<Case> cases = {
      {"loopback is never proxied", {{"http_proxy", "http://" + dead}}, "", ""},
      {"nor through upper case", {{"HTTP_PROXY", "http://" + dead}}, "", ""},
      {"upper case counts for others",
       {{"HTTP_PROXY", dead}},
       "http://vorlane.invalid:4122",
       "connection refused by proxy http://" + dead},
      {"lower case too",
       {{"http_proxy", "http://" + dead}},
       "http://vorlane.invalid:4122",
       "connection refused by proxy http://" + dead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url = c.url.empty() ? server_.url() : c.url;
    auto env = c.env;
    auto r = cli({"login", "--username", server_.user(), "--key", server_.key(), "--url", url},
                 "p1\n", std::move(env));
    if (c.error.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
    } else {
      expectFailed(r, c.error);
    }
  }
}

}  // namespace
}  // namespace vorlane::testing
