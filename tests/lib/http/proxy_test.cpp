// Proxy choice by the rules Go programs follow, and errors that name the proxy.
#include "lib/http/proxy.h"

#include <gtest/gtest.h>

#include "lib/http/http.h"
#include "test_server.h"

namespace vorlane::http {
namespace {

TEST(Proxy, ChoiceTable) {
  // The two proxies differ in scheme, host and port, so a result shows which of the fields was
  // picked.
  const ProxyRules both{"http://hp:3128", "https://sp:3129", ""};
  struct Case {
    const char* name;
    ProxyRules rules;
    const char* scheme;
    const char* host;
    const char* port;
    const char* proxy;  // "" direct
  };
  const Case cases[] = {
      {"http uses the http proxy", both, "http", "api.example", "80", "http://hp:3128"},
      {"https uses the https proxy", both, "https", "api.example", "443", "https://sp:3129"},
      {"no https proxy: direct", {"http://hp:3128", "", ""}, "https", "api.example", "443", ""},
      {"no scheme means http", {"hp:3128", "", ""}, "http", "api.example", "80", "http://hp:3128"},
      {"socks5 kept", {"socks5://s:1080", "", ""}, "http", "a.example", "80", "socks5://s:1080"},
      {"localhost never", both, "http", "localhost", "4122", ""},
      {"LOCALHOST never", both, "http", "LocalHost", "4122", ""},
      {"names under localhost never", both, "https", "api.Dev.localhost", "443", ""},
      {"localhost inside a name is no exemption", both, "https", "localhost.example", "443",
       "https://sp:3129"},
      {"127.0.0.1 never", both, "http", "127.0.0.1", "4122", ""},
      {"127.1.2.3 never", both, "https", "127.1.2.3", "443", ""},
      {"::1 never", both, "http", "[::1]", "4122", ""},
      {"mapped loopback never", both, "http", "[::ffff:127.0.0.1]", "80", ""},
      {"star", {"http://hp:3128", "", "*"}, "http", "api.example", "80", ""},
      {"domain and subdomains",
       {"http://hp:3128", "", "example.com"},
       "http",
       "a.example.com",
       "80",
       ""},
      {"domain itself",
       {"http://hp:3128", "", " other.org , example.com"},
       "http",
       "example.com",
       "80",
       ""},
      {"not a suffix of a word",
       {"http://hp:3128", "", "example.com"},
       "http",
       "myexample.com",
       "80",
       "http://hp:3128"},
      {"leading dot: subdomains only",
       {"http://hp:3128", "", ".example.com"},
       "http",
       "example.com",
       "80",
       "http://hp:3128"},
      {"leading dot matches a subdomain",
       {"http://hp:3128", "", ".example.com"},
       "http",
       "a.example.com",
       "80",
       ""},
      {"star dot: subdomains only",
       {"http://hp:3128", "", "*.example.com"},
       "http",
       "example.com",
       "80",
       "http://hp:3128"},
      {"case-insensitive",
       {"http://hp:3128", "", "Example.COM"},
       "http",
       "API.example.com",
       "80",
       ""},
      {"port must match",
       {"http://hp:3128", "", "example.com:8080"},
       "http",
       "example.com",
       "80",
       "http://hp:3128"},
      {"port matches",
       {"http://hp:3128", "", "example.com:8080"},
       "http",
       "example.com",
       "8080",
       ""},
      {"ip", {"http://hp:3128", "", "10.1.2.3"}, "http", "10.1.2.3", "80", ""},
      {"other ip", {"http://hp:3128", "", "10.1.2.3"}, "http", "10.1.2.4", "80", "http://hp:3128"},
      {"cidr", {"http://hp:3128", "", "10.0.0.0/8"}, "http", "10.200.3.4", "80", ""},
      {"outside the cidr",
       {"http://hp:3128", "", "10.0.0.0/8"},
       "http",
       "11.0.0.1",
       "80",
       "http://hp:3128"},
      {"v6 cidr", {"http://hp:3128", "", "fd00::/8"}, "http", "[fd12::1]", "80", ""},
      {"cidr does not match names",
       {"http://hp:3128", "", "10.0.0.0/8"},
       "http",
       "ten.example",
       "80",
       "http://hp:3128"},
  };
  for (const Case& c : cases) {
    // A failed choice becomes "!", which no row expects, so an error cannot be mistaken for the
    // empty string that means a direct connection.
    EXPECT_EQ(ChooseProxy(c.rules, c.scheme, c.host, c.port).value_or("!"), std::string(c.proxy))
        << c.name;
  }
}

TEST(Proxy, EnvironmentInEitherCaseUpperFirst) {
  // All six names are saved and cleared first, or a proxy set in the shell that runs the tests
  // would leak into the result.
  const char* names[] = {"HTTP_PROXY",  "http_proxy", "HTTPS_PROXY",
                         "https_proxy", "NO_PROXY",   "no_proxy"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    // The optional keeps "unset" apart from "set but empty", so the restore below can put back
    // either state exactly.
    saved.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
    unsetenv(n);
  }
  // Only the http proxy is set in both cases, and there the upper-case value must win. The other
  // two exist in lower case alone and show the fallback.
  setenv("HTTP_PROXY", "http://upper:1", 1);
  setenv("http_proxy", "http://lower:1", 1);
  setenv("https_proxy", "http://lower:2", 1);
  setenv("no_proxy", "a.example", 1);
  ProxyRules rules = ProxyRulesFromEnvironment();
  // The environment is restored before any expectation runs. The rules were already read into
  // their own object, so the checks do not depend on it.
  for (auto& [n, v] : saved) {
    if (v)
      setenv(n.c_str(), v->c_str(), 1);
    else
      unsetenv(n.c_str());
  }
  EXPECT_EQ(rules.httpProxy, "http://upper:1");
  EXPECT_EQ(rules.httpsProxy, "http://lower:2");
  EXPECT_EQ(rules.noProxy, "a.example");
}

// One client serves both requests under the same rules. The loopback URL succeeds although the
// configured proxy is dead, which shows it was bypassed; the other URL has to go through that
// proxy and fails there.
TEST(Proxy, LoopbackGoesDirectAndProxyFailuresNameTheProxy) {
  testing::TestServer server;
  server.Start();
  const std::string dead = "127.0.0.1:" + std::to_string(testing::UnusedPort());
  Settings settings;
  // The credentials are part of the proxy URL here but absent from the message expected below.
  settings.proxyRules = {"http://user:secret@" + dead, "", ""};
  Client client(settings);
  auto direct = client.Send({"GET", server.Url("/echo"), {}, {}});
  ASSERT_TRUE(direct) << direct.error().message;
  EXPECT_EQ(direct->body, "echo");

  // This host cannot be resolved. An error about the proxy, not about the name, shows that the
  // connection went to the proxy.
  auto proxied = client.Send({"GET", "http://vorlane.invalid:4122/v1/x", {}, {}});
  ASSERT_FALSE(proxied);
  EXPECT_EQ(proxied.error().message, "connection refused by proxy http://" + dead);
}

// The proxy is chosen here alone: libcurl must not also apply NO_PROXY from
// the environment (its own rules, lower case first) to a proxy chosen by the
// rules or fixed by the caller.
TEST(Proxy, LibcurlNeverAppliesTheEnvironmentsNoProxy) {
  const std::string dead = "127.0.0.1:" + std::to_string(testing::UnusedPort());
  const char* names[] = {"NO_PROXY", "no_proxy"};
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    // The exemption names exactly the host requested below. If libcurl applied it, the request
    // would go direct and fail on resolving the name instead of on the dead proxy.
    setenv(n, "vorlane.invalid", 1);
  }
  // A proxy can reach the client in two ways: picked by the rules, or fixed through the proxy
  // setting. Both are tried against the same dead port.
  Settings chosen;
  chosen.proxyRules = {"http://" + dead, "", ""};
  Settings fixed;
  fixed.proxy = "http://" + dead;
  std::vector<std::string> messages;
  for (const Settings& settings : {chosen, fixed}) {
    Client client(settings);
    auto proxied = client.Send({"GET", "http://vorlane.invalid:4122/v1/x", {}, {}});
    // Messages are only collected here and compared after the environment is back in place. "sent"
    // stands for an unexpected success and cannot equal the expected text.
    messages.push_back(proxied ? "sent" : proxied.error().message);
  }
  for (size_t i = 0; i < 2; ++i) {
    if (saved[i])
      setenv(names[i], saved[i]->c_str(), 1);
    else
      unsetenv(names[i]);
  }
  for (const auto& m : messages) EXPECT_EQ(m, "connection refused by proxy http://" + dead);
}

// Under CGI, HTTP_PROXY may come from a request's "Proxy:" header: never used.
TEST(Proxy, NoHttpProxyUnderCgi) {
  Settings settings;
  // With the cgi flag set, a request that would need the http proxy fails with an error; it does
  // not quietly fall back to a direct connection.
  settings.proxyRules = {"http://127.0.0.1:1", "", "", /*cgi=*/true};
  Client client(settings);
  auto refused = client.Send({"GET", "http://vorlane.invalid:4122/v1/x", {}, {}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "refusing to use HTTP_PROXY with REQUEST_METHOD set");
}

TEST(Proxy, DisplayDropsCredentials) {
  EXPECT_EQ(ProxyForDisplay("http://u:p@h:1"), "http://h:1");
  // An @ marks credentials only in the authority part. Here it comes after the slash that starts
  // the path, so the text stays whole.
  EXPECT_EQ(ProxyForDisplay("http://h:1/a@b"), "http://h:1/a@b");
  EXPECT_EQ(ProxyForDisplay("h:1"), "h:1");
}

}  // namespace
}  // namespace vorlane::http
