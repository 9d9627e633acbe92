/*
 * Checks which proxy ProxyFor picks for a server URL, from a table of cases. The cluster's own
 * proxy setting comes before the environment, and the environment counts only if no exemption
 * matches the server. The result is a proxy URL, an empty string for a direct connection, or an
 * error. Each row brings its own map of variables, so the process environment plays no part.
 */
#include "lib/kube/proxy.h"

#include <gtest/gtest.h>

#include <map>

namespace vorlane::kube {
namespace {

TEST(KubeProxy, ClusterSettingThenTheVariablesWithTheirExemptions) {
  // Rows that differ in a single detail stand close together, so a failing one points at the rule
  // that changed.
  struct Case {
    const char* server;
    // Empty when the cluster has no proxy setting, which leaves the choice to the variables.
    const char* proxyURL;
    std::map<std::string, std::string> env;
    const char* want;  // "!" + message for an error
  } cases[] = {
      {"https://api.example.com",
       "socks5://p:1080",
       {{"HTTPS_PROXY", "http://env:3128"}},
       "socks5://p:1080"},
      {"https://api.example.com",
       "ftp://p",
       {},
       "!unsupported scheme \"ftp\", must be http, https, or socks5"},
      {"https://api.example.com",
       "",
       {{"HTTPS_PROXY", "env:3128"}, {"https_proxy", "http://lower:1"}},
       "http://env:3128"},
      {"https://api.example.com", "", {{"https_proxy", "http://lower:1"}}, "http://lower:1"},
      {"https://api.example.com", "", {{"HTTP_PROXY", "http://plain:1"}}, ""},
      {"http://api.example.com", "", {{"HTTP_PROXY", "http://plain:1"}}, "http://plain:1"},
      {"https://127.0.0.1:6443", "", {{"HTTPS_PROXY", "http://env:1"}}, ""},
      {"https://[::1]:6443", "", {{"HTTPS_PROXY", "http://env:1"}}, ""},
      {"https://localhost:6443", "", {{"HTTPS_PROXY", "http://env:1"}}, ""},
      // Only the name "localhost" as written is exempt, as for kubectl.
      {"https://kube.localhost:6443", "", {{"HTTPS_PROXY", "http://env:1"}}, "http://env:1"},
      {"https://LOCALHOST:6443", "", {{"HTTPS_PROXY", "http://env:1"}}, "http://env:1"},
      {"https://localhost.:6443", "", {{"HTTPS_PROXY", "http://env:1"}}, "http://env:1"},
      {"https://api.example.com.:6443",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"NO_PROXY", "example.com"}},
       "http://env:1"},
      {"https://[2001:db8::5]:6443",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"NO_PROXY", "[2001:db8::5]"}},
       "http://env:1"},
      {"https://[2001:db8::5]:6443",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"NO_PROXY", "2001:db8::5"}},
       ""},
      {"https://10.1.2.3:6443",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"NO_PROXY", "10.0.0.0/8:1"}},
       "http://env:1"},
      {"https://api.example.com",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"NO_PROXY", "other.org"}, {"no_proxy", "example.com"}},
       "http://env:1"},
      {"http://api.example.com",
       "",
       {{"HTTP_PROXY", "http://plain:1"}, {"REQUEST_METHOD", "GET"}},
       "!refusing to use HTTP_PROXY with REQUEST_METHOD set"},
      {"https://api.example.com",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"REQUEST_METHOD", "GET"}},
       "http://env:1"},
      {"https://api.example.com", "", {{"HTTPS_PROXY", "http://env:1"}, {"NO_PROXY", "*"}}, ""},
      {"https://api.example.com",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"NO_PROXY", "example.com"}},
       ""},
      {"https://example.com",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"NO_PROXY", ".example.com"}},
       "http://env:1"},
      {"https://a.example.com",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"NO_PROXY", "*.example.com"}},
       ""},
      {"https://notexample.com",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"NO_PROXY", "example.com"}},
       "http://env:1"},
      {"https://10.1.2.3:6443",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"no_proxy", "10.0.0.0/8"}},
       ""},
      {"https://11.1.2.3:6443",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"no_proxy", "10.0.0.0/8"}},
       "http://env:1"},
      {"https://api.example.com:6443",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"NO_PROXY", "api.example.com:443"}},
       "http://env:1"},
      {"https://api.example.com:6443",
       "",
       {{"HTTPS_PROXY", "http://env:1"}, {"NO_PROXY", " x.org , api.example.com:6443"}},
       ""},
  };
  for (const auto& c : cases) {
    auto env = c.env;
    // The reader refers to this pass's env, which lives longer than the call.
    auto got =
        ProxyFor(c.server, c.proxyURL, [&](const std::string& name) -> std::optional<std::string> {
          auto it = env.find(name);
          // An unset variable must be nullopt here, so that the lower-case name can be tried when
          // the upper-case one is missing.
          if (it == env.end()) return std::nullopt;
          return it->second;
        });
    std::string want = c.want;
    // The "!" only marks the row as an error and is cut off before the messages are compared in
    // full.
    if (want.starts_with("!")) {
      ASSERT_FALSE(got) << c.server;
      EXPECT_EQ(got.error().message, want.substr(1));
    } else {
      ASSERT_TRUE(got) << c.server;
      // Many rows share a server, so the variables are printed as well to tell which row failed.
      EXPECT_EQ(*got, want) << c.server << " " << ::testing::PrintToString(c.env);
    }
  }
}

}  // namespace
}  // namespace vorlane::kube
