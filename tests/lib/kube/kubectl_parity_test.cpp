// The client reads a kubeconfig and the environment as kubectl does: each row
// holds for the program and, where real kubectl is found, for kubectl on the
// same files and settings (helm's HELM_KUBE* variables given to kubectl as the
// flags they stand for), against the HTTPS stand-in and a recording proxy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "lib/core/strings.h"
#include "lib/kube/base64.h"
#include "lib/kube/client.h"
#include "tests/support/kube_standin.h"
#include "tests/support/process.h"
#include "tests/support/real_kube_tools.h"
#include "tests/support/recording_proxy.h"
#include "tests/support/scoped_env.h"

namespace vorlane::kube {
namespace {

using testing::KubeconfigText;
using testing::TempDir;
using testing::WriteFileText;

// Each of these is either set to the row's value or removed, for the program and for kubectl
// alike, so a proxy configured on the machine cannot change a result. REQUEST_METHOD is among them
// because it makes HTTP_PROXY an error.
const char* const kProxyVariables[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY",   "https_proxy",
                                       "NO_PROXY",   "no_proxy",   "REQUEST_METHOD"};

// Builds header, payload and signature joined by dots. The signature is a constant, so the token
// suits only code that reads the claims without verifying them. exp is written as a bare number of
// seconds since 1970.
std::string jwt(long long exp) {
  // Turns plain Base64 into the URL form that JWTs use: '+' becomes '-', '/' becomes '_', and the
  // '=' padding is removed.
  auto url = [](std::string b64) {
    for (char& ch : b64) ch = ch == '+' ? '-' : ch == '/' ? '_' : ch;
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
    return b64;
  };
  return url(EncodeBase64(R"({"alg":"RS256"})")) + "." +
         url(EncodeBase64("{\"iss\":\"https://issuer.example\",\"exp\":" + std::to_string(exp) +
                          "}")) +
         ".c2ln";
}

// One setup and its expected result. Rows are written with designated initialisers, which must
// follow the order of the fields here, so moving a field breaks the table. A row fills in one of
// authorization, error and proxied; check tells the three kinds apart by which one is not empty.
struct Row {
  const char* name;
  std::string user = "{token: t}";
  // The cluster's extra line; "ca" is the stand-in's CA file.
  std::string cluster = "ca";
  std::map<std::string, std::string> env;
  std::string server;  // "" = the stand-in
  bool legacyFile = false;
  // Expected: the request reaches the stand-in with this Authorization; or
  // both fail (the program with `error` in its message); or both go through
  // the proxy, which sees `proxied`.
  std::string authorization;
  // Part of the program's message; kubectl only has to fail, in whatever words.
  std::string error;
  // The request line the proxy must record. It may contain "PORT" too, which the test fills in
  // before checking.
  std::string proxied;
};

// What one run of either tool left behind, in a form that check can judge without knowing which
// tool ran.
struct Outcome {
  bool ok = false;
  // The program's own error text, or all that kubectl wrote to stderr.
  std::string message;
  std::string authorization;  // of the request that reached the stand-in
  std::vector<std::string> proxied;
};

class KubectlParity : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.running()) << server_.error(); }

  // Writes the row's kubeconfig; returns the environment both tools get.
  std::map<std::string, std::string> prepare(const Row& row, const TempDir& home) {
    // The placeholders are replaced in local copies. The row itself stays as written, because the
    // same row is prepared again for kubectl with another home.
    std::string server = row.server.empty() ? server_.url() : row.server;
    if (server.find("PORT") != std::string::npos)
      server.replace(server.find("PORT"), 4, std::to_string(server_.port()));
    std::string cluster =
        row.cluster == "ca" ? "certificate-authority: " + server_.caFile() : row.cluster;
    if (auto at = cluster.find("PROXY"); at != std::string::npos)
      cluster.replace(at, 5, proxy_.url());
    std::string user = row.user;
    // Searches for "DIR/" but replaces only its three letters, so the slash stays:
    // "DIR/file-token" becomes the home path followed by "/file-token". The loop handles a user
    // text with several such paths.
    for (auto at = user.find("DIR/"); at != std::string::npos; at = user.find("DIR/"))
      user.replace(at, 3, home.path());
    std::string text = KubeconfigText(server, cluster, user);
    // Needed before the legacy file can be written, since that one lies inside .kube.
    std::filesystem::create_directories(home.file(".kube"));
    // Ends in a line break on purpose: the row expects "Bearer file-token", so the reader has to
    // strip it.
    WriteFileText(home.file("file-token"), "file-token\n");
    WriteFileText(home.file("empty-token"), "");
    std::map<std::string, std::string> env = row.env;
    for (auto& [k, v] : env) {
      if (v == "CA") v = server_.caFile();
      if (v == "PROXY") v = proxy_.url();
    }
    // Points both tools at the temporary home, so a real ~/.kube is never picked up.
    env["HOME"] = home.path();
    // KUBECONFIG stays out of the environment here, since setting it would keep the home
    // directory's files from being looked at.
    if (row.legacyFile) {
      WriteFileText(home.file(".kube/.kubeconfig"), text);
    } else {
      WriteFileText(home.file("kubeconfig"), text);
      env["KUBECONFIG"] = home.file("kubeconfig");
    }
    return env;
  }

  size_t before_ = 0;
  void start(const Row& row) {
    std::string token =
        row.authorization.starts_with("Bearer ") ? row.authorization.substr(7) : "t";
    server_.script({{"auth", {{"token", token}}}});
    before_ = server_.requests().size();
    proxy_.Clear();
  }
  // Leaves authorization empty when no request arrived since start; check uses that to prove that
  // nothing was sent. With several requests, the last one counts.
  void finish(Outcome& o) {
    auto requests = server_.requests();
    if (requests.size() > before_) o.authorization = requests.back()["authorization"];
    o.proxied = proxy_.Seen();
  }

  Outcome program(const Row& row) {
    // Must outlive the call: token files inside it may be read when the request is made, not only
    // when the config is loaded.
    TempDir home;
    auto env = prepare(row, home);
    start(row);
    // libcurl reads the process environment: it must not act on it.
    std::vector<std::unique_ptr<testing::ScopedEnv>> scoped;
    for (const char* name : kProxyVariables) {
      auto it = env.find(name);
      // A variable the row lacks is passed as nullopt, not as an empty string. The guards stay in
      // the vector until the function returns, so they cover the whole request.
      scoped.push_back(std::make_unique<testing::ScopedEnv>(
          name, it == env.end() ? std::nullopt : std::optional<std::string>(it->second)));
    }
    // Holds env by reference. That works because the client that uses it is destroyed at the end
    // of its block, before env.
    Getenv getenv = [&](const std::string& name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    Outcome o;
    auto config = LoadClientConfig(getenv);
    if (!config) {
      o.message = config.error().message;
    } else {
      ClientOptions options;
      // The client gets the same reader as the loader, so settings it looks up later, such as the
      // proxy, also come from the row.
      options.env = getenv;
      options.connectTimeout = 3;
      options.readTimeout = 5;
      // config and options are moved from here and must not be used afterwards.
      Client client(std::move(*config), std::move(options));
      auto listed = client.ListNamespaces();
      o.ok = static_cast<bool>(listed);
      if (!listed) o.message = listed.error().message;
    }
    // Runs on both branches, so a config that was refused is also shown to have sent nothing.
    finish(o);
    return o;
  }

  Outcome kubectl(const std::string& exe, const Row& row) {
    TempDir home;
    auto env = prepare(row, home);
    start(row);
    // Asks for the same resource as ListNamespaces in the program. The request timeout keeps rows
    // that cannot connect short.
    std::vector<std::string> args = {"get", "--raw", "/api/v1/namespaces", "--request-timeout=5s"};
    auto flag = [&](const char* variable, const char* name) {
      // The inner parentheses make "=" + value a std::string first; name + "=" alone would add two
      // pointers and not compile. A variable that is set but empty still gives a flag, as in
      // "--token=".
      if (auto it = env.find(variable); it != env.end()) args.push_back(name + ("=" + it->second));
    };
    flag("HELM_KUBETOKEN", "--token");
    flag("HELM_KUBECAFILE", "--certificate-authority");
    flag("HELM_KUBEASUSER", "--as");
    flag("HELM_KUBEAPISERVER", "--server");
    // kubectl takes one flag for each group, so "a,b" becomes --as-group=a and --as-group=b.
    if (auto it = env.find("HELM_KUBEASGROUPS"); it != env.end())
      for (const auto& g : SplitString(it->second, ',')) args.push_back("--as-group=" + g);
    // helm reads its variable with Go's ParseBool; only true overrides anything.
    if (auto it = env.find("HELM_KUBEINSECURE_SKIP_TLS_VERIFY"); it != env.end())
      for (const char* t : {"1", "t", "T", "TRUE", "true", "True"})
        if (it->second == t) args.push_back("--insecure-skip-tls-verify=true");
    testing::ProcOptions options;
    // Legacy rows do not set KUBECONFIG, so one inherited from the caller has to be removed or
    // kubectl would read that file.
    options.unsetEnv = {"KUBECONFIG"};
    for (const char* name : kProxyVariables) options.unsetEnv.push_back(name);
    // HELM_* settings were already turned into flags above; the rest reaches kubectl as its
    // environment.
    for (const auto& [k, v] : env)
      if (!k.starts_with("HELM_")) {
        options.env[k] = v;
        // A variable the row sets must leave the removal list, or it would be both set and unset.
        std::erase(options.unsetEnv, k);
      }
    // Well above the 5 second request timeout, so it only ends a kubectl that hangs.
    options.timeout = std::chrono::seconds(30);
    auto r = testing::RunProcess(exe, args, options);
    Outcome o;
    o.ok = r.exitCode == 0;
    o.message = r.err;
    finish(o);
    return o;
  }

  // Judges a run by the kind of row. The proxy case comes first and returns, because the later
  // checks demand that the proxy saw nothing.
  void check(const Row& row, const Outcome& o, const std::string& who) {
    std::string label = std::string(row.name) + " (" + who + "): " + o.message;
    if (!row.proxied.empty()) {
      EXPECT_FALSE(o.ok) << label;
      // Compares with a list of exactly one line, so a second attempt through the proxy also fails
      // the row.
      EXPECT_EQ(o.proxied, std::vector<std::string>{row.proxied}) << label;
      return;
    }
    EXPECT_TRUE(o.proxied.empty()) << label << ::testing::PrintToString(o.proxied);
    if (!row.error.empty()) {
      EXPECT_FALSE(o.ok) << label;
      EXPECT_EQ(o.authorization, "") << label << ": nothing may reach the server";
      // Only the program's wording is fixed by the table; for kubectl, failing without reaching
      // the server is enough.
      if (who == "program") {
        EXPECT_NE(o.message.find(row.error), std::string::npos) << label;
      }
      return;
    }
    EXPECT_TRUE(o.ok) << label;
    EXPECT_EQ(o.authorization, row.authorization) << label;
  }

  testing::KubeStandin server_;
  testing::RecordingProxy proxy_;
};

TEST_F(KubectlParity, KubeconfigAndEnvironmentAreReadAsKubectlReadsThem) {
  const std::vector<Row> rows = {
      {.name = "insecure false keeps the CA",
       .env = {{"HELM_KUBEINSECURE_SKIP_TLS_VERIFY", "false"}},
       .authorization = "Bearer t"},
      {.name = "insecure empty keeps the CA",
       .env = {{"HELM_KUBEINSECURE_SKIP_TLS_VERIFY", ""}},
       .authorization = "Bearer t"},
      {.name = "insecure not a boolean keeps the CA",
       .env = {{"HELM_KUBEINSECURE_SKIP_TLS_VERIFY", "maybe"}},
       .authorization = "Bearer t"},
      {.name = "insecure True skips checking",
       .cluster = "",
       .env = {{"HELM_KUBEINSECURE_SKIP_TLS_VERIFY", "True"}},
       .authorization = "Bearer t"},
      {.name = "a CA file with insecure is refused",
       .env = {{"HELM_KUBEINSECURE_SKIP_TLS_VERIFY", "1"}, {"HELM_KUBECAFILE", "CA"}},
       .error = "specifying a root certificates file with the insecure flag is not allowed"},
      {.name = "the token file wins over HELM_KUBETOKEN",
       .user = "{tokenFile: DIR/file-token}",
       .env = {{"HELM_KUBETOKEN", "env-token"}},
       .authorization = "Bearer file-token"},
      {.name = "a token beside a missing token file",
       .user = "{token: kc-token, tokenFile: DIR/no-such-file}",
       .authorization = "Bearer kc-token"},
      {.name = "a token beside an empty token file",
       .user = "{token: kc-token, tokenFile: DIR/empty-token}",
       .authorization = "Bearer kc-token"},
      {.name = "HELM_KUBETOKEN beside basic auth is refused",
       .user = "{username: jane, password: secret}",
       .env = {{"HELM_KUBETOKEN", "env-token"}},
       .error = "more than one authentication method found for tester"},
      {.name = "impersonated groups without a user are refused",
       .env = {{"HELM_KUBEASGROUPS", "admins"}},
       .error = "requesting uid, groups or user-extra for tester without impersonating a user"},
      {.name = "an impersonated uid without a user is refused",
       .user = "{token: t, as-uid: '42'}",
       .error = "without impersonating a user"},
      {.name = "an oidc id-token that is not a JWT is not sent",
       .user = "{auth-provider: {name: oidc, config: {idp-issuer-url: 'https://issuer.example', "
               "client-id: k, id-token: not-a-jwt}}}",
       .error = "not a valid JWT"},
      {.name = "an expired oidc id-token is not sent",
       .user = "{auth-provider: {name: oidc, config: {idp-issuer-url: 'https://issuer.example', "
               "client-id: k, id-token: '" +
               jwt(1000) + "'}}}",
       .error = "id-token of this user expired at 1970-01-01T00:16:40Z"},
      {.name = "a valid oidc id-token is sent",
       .user = "{auth-provider: {name: oidc, config: {idp-issuer-url: 'https://issuer.example', "
               "client-id: k, id-token: '" +
               jwt(4102444800) + "'}}}",
       .authorization = "Bearer " + jwt(4102444800)},
      {.name = "the legacy ~/.kube/.kubeconfig", .legacyFile = true, .authorization = "Bearer t"},
      {.name = "proxy-url is used whatever NO_PROXY says",
       .cluster = "proxy-url: PROXY",
       .env = {{"NO_PROXY", "api.example.test"}},
       .server = "https://api.example.test:6443",
       .proxied = "CONNECT api.example.test:6443 HTTP/1.1"},
      {.name = "upper-case NO_PROXY wins over no_proxy",
       .env = {{"HTTPS_PROXY", "PROXY"}, {"NO_PROXY", "other.test"}, {"no_proxy", "example.test"}},
       .server = "https://api.example.test:6443",
       .proxied = "CONNECT api.example.test:6443 HTTP/1.1"},
      {.name = "a range with a port is no range",
       .env = {{"HTTPS_PROXY", "PROXY"}, {"NO_PROXY", "192.0.2.0/24:1"}},
       .server = "https://192.0.2.7:6443",
       .proxied = "CONNECT 192.0.2.7:6443 HTTP/1.1"},
      {.name = "a trailing dot is part of the name",
       .env = {{"HTTPS_PROXY", "PROXY"}, {"NO_PROXY", "example.test"}},
       .server = "https://api.example.test.:6443",
       .proxied = "CONNECT api.example.test.:6443 HTTP/1.1"},
      {.name = "a bracketed IPv6 address without a port exempts nothing",
       .env = {{"HTTPS_PROXY", "PROXY"}, {"NO_PROXY", "[2001:db8::5]"}},
       .server = "https://[2001:db8::5]:6443",
       .proxied = "CONNECT [2001:db8::5]:6443 HTTP/1.1"},
      {.name = "LOCALHOST is not localhost",
       .cluster = "insecure-skip-tls-verify: true",
       .env = {{"HTTPS_PROXY", "PROXY"}},
       .server = "https://LOCALHOST:PORT",
       .proxied = "CONNECT LOCALHOST:PORT HTTP/1.1"},
      {.name = "localhost goes direct",
       .cluster = "insecure-skip-tls-verify: true",
       .env = {{"HTTPS_PROXY", "PROXY"}},
       .server = "https://localhost:PORT",
       .authorization = "Bearer t"},
      {.name = "no HTTP_PROXY under CGI",
       .env = {{"HTTP_PROXY", "PROXY"}, {"REQUEST_METHOD", "GET"}},
       .server = "http://api.example.test:8080",
       .error = "refusing to use HTTP_PROXY with REQUEST_METHOD set"},
  };
  auto exe = testing::FindRealTool("kubectl");
  // Takes each row by value because the port is written into its expected proxy line.
  for (Row row : rows) {
    if (row.proxied.find("PORT") != std::string::npos)
      row.proxied.replace(row.proxied.find("PORT"), 4, std::to_string(server_.port()));
    check(row, program(row), "program");
    // Both tools are held to the same row, so a wrong expectation shows up as a kubectl failure,
    // not just as agreement with the program.
    if (exe) check(row, kubectl(*exe, row), "kubectl");
  }
  // Comes after the loop, so the program has been checked on every row even where kubectl is not
  // found.
  VORLANE_REQUIRE_REAL_TOOLS_PRESENT(exe.has_value());
}

// Header names as client-go escapes them: the server reads the key back.
TEST_F(KubectlParity, ImpersonationHeadersAreTheOnesKubectlSends) {
  TempDir home;
  Row row{.name = "extra",
          .user =
              "{token: t, as: jane, as-groups: [a, b], as-uid: '7', "
              "as-user-extra: {example.com/scopes: [view, edit], 'plain': [x]}}"};
  auto env = prepare(row, home);
  auto config = LoadClientConfig([&](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  });
  ASSERT_TRUE(config) << config.error().message;
  // One "name: value" string for each header, so a key with two values, like the scopes, appears
  // twice. Only the name is lowered; values keep their case.
  std::vector<std::string> ours;
  for (const auto& [k, v] : ImpersonationHeaders(config->user))
    ours.push_back(ToLower(k) + ": " + v);
  // Both lists are sorted before comparing, so the order in which the headers are produced does
  // not matter.
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, (std::vector<std::string>{"impersonate-extra-example.com%2fscopes: edit",
                                            "impersonate-extra-example.com%2fscopes: view",
                                            "impersonate-extra-plain: x", "impersonate-group: a",
                                            "impersonate-group: b", "impersonate-uid: 7",
                                            "impersonate-user: jane"}));

  auto exe = testing::FindRealTool("kubectl");
  // Stands before the dereference of exe below, which needs a kubectl to have been found.
  VORLANE_REQUIRE_REAL_TOOLS_PRESENT(exe.has_value());
  testing::ProcOptions options;
  options.env = env;
  options.timeout = std::chrono::seconds(30);
  // At verbosity 8 kubectl logs its request headers to stderr, which is where its side of the
  // comparison comes from. Whether the request itself succeeds is not checked.
  auto r = testing::RunProcess(*exe, {"get", "--raw", "/version", "-v=8"}, options);
  std::vector<std::string> theirs;
  for (const auto& line : SplitString(r.err, '\n')) {
    auto at = line.find("Impersonate-");
    // Keeps only header lines, where the log prefix ends in "]" followed by padding; a line that
    // mentions such a header in another form is passed over.
    if (at == std::string::npos || line.find("]     ") == std::string::npos) continue;
    // The colon is searched from the header's name on, because the log prefix holds colons as
    // well. A line ending in "Impersonate-User: jane" gives "impersonate-user: jane", the form
    // used for our own list.
    theirs.push_back(ToLower(line.substr(at, line.find(':', at) - at)) +
                     line.substr(line.find(':', at)));
  }
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(theirs, ours) << r.err;
}

}  // namespace
}  // namespace vorlane::kube
