// The client against the HTTPS stand-in, with each form of kubeconfig
// credential and trust.
#include "lib/kube/client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "lib/kube/base64.h"
#include "tests/support/kube_standin.h"
#include "tests/support/process.h"

namespace vorlane::kube {
namespace {

using nlohmann::json;
using testing::KubeconfigText;
using testing::KubeStandin;
using testing::ReadFileText;
using testing::TempDir;
using testing::WriteFileText;

// Runs plugins as the real runner does: argv[0] looked up only when it has no "/".
PluginRunner testRunner() {
  return [](const PluginCall& call) -> Result<PluginOutcome> {
    std::string exe = call.argv[0];
    // Whatever cannot be executed is reported as ENOENT, the failure that the "not installed" case
    // below expects to see as "executable ... not found".
    if (access(exe.c_str(), X_OK) != 0) return Fail("not found", ENOENT);
    testing::ProcOptions options;
    for (const auto& [k, v] : call.env) options.env[k] = v;
    options.timeout = std::chrono::seconds(10);
    auto r = testing::RunProcess(
        exe, std::vector<std::string>(call.argv.begin() + 1, call.argv.end()), options);
    // A plugin that ran is a success here whatever its exit code; judging the code is left to the
    // client.
    return PluginOutcome{r.exitCode, r.out};
  };
}

class KubeClientTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running against a server that never came up.
  void SetUp() override { ASSERT_TRUE(server_.running()) << server_.error(); }

  std::string caLine() const { return "certificate-authority: " + server_.caFile(); }

  // A client of a kubeconfig with the cluster extra line and user entry.
  Result<std::unique_ptr<Client>> client(const std::string& clusterExtra, const std::string& user,
                                         WallClock now = nullptr, const std::string& server = "") {
    // Each call overwrites the same config file, so a test can make several clients in turn, each
    // from its own cluster and user lines.
    WriteFileText(dir_.file("config"),
                  KubeconfigText(server.empty() ? server_.url() : server, clusterExtra, user));
    // Only KUBECONFIG has a value, so the settings of the machine running the tests do not leak
    // into the lookup.
    auto config = LoadClientConfig([&](const std::string& name) -> std::optional<std::string> {
      if (name == "KUBECONFIG") return dir_.file("config");
      return std::nullopt;
    });
    if (!config) return Fail(config.error());
    ClientOptions options;
    options.runPlugin = testRunner();
    // Empty unless the test moves time by hand.
    options.now = std::move(now);
    options.userAgent = "vorlane-test/1";
    options.env = [](const std::string&) { return std::nullopt; };
    return std::make_unique<Client>(std::move(*config), std::move(options));
  }

  // A credential plugin that prints `credential` and counts its runs.
  std::string plugin(const json& credential) {
    std::string path = dir_.file("plugin.sh");
    // The file names are fixed, so a later call changes what an earlier script prints as well.
    // Only the runs file is appended to; exec-info holds the input of the latest run.
    WriteFileText(dir_.file("credential.json"), credential.dump());
    WriteFileText(path, "#!/bin/sh\necho run >> " + dir_.file("runs") +
                            "\nprintf '%s\\n' \"$KUBERNETES_EXEC_INFO\" > " +
                            dir_.file("exec-info") + "\ncat " + dir_.file("credential.json") +
                            "\n");
    // testRunner checks for execute permission and would otherwise report the script as not found.
    chmod(path.c_str(), 0755);
    return path;
  }
  int pluginRuns() {
    // The script adds one line for each run, so the number of line ends is the number of runs.
    std::string runs = ReadFileText(dir_.file("runs"));
    return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
  }

  KubeStandin server_;
  TempDir dir_;
};

TEST_F(KubeClientTest, EachCredentialFormReachesTheServer) {
  // The -data fields of a kubeconfig hold base64 of the PEM text, where the plain fields hold a
  // path.
  std::string certData = EncodeBase64(ReadFileText(server_.clientCertFile()));
  std::string keyData = EncodeBase64(ReadFileText(server_.clientKeyFile()));
  // The config names this file just as "token", which is found because a kubeconfig's relative
  // paths start at its own directory. The spaces and the line end must be gone from the header the
  // server sees.
  WriteFileText(dir_.file("token"), "  file-token\n");
  struct Case {
    const char* name;
    json auth;
    std::string user;
    const char* authorization;
    const char* clientCert;
  } cases[] = {
      {"token", {{"token", "abc"}}, "{token: abc}", "Bearer abc", ""},
      {"token file", {{"token", "file-token"}}, "{tokenFile: token}", "Bearer file-token", ""},
      {"basic auth",
       {{"basic", "jane:secret"}},
       "{username: jane, password: secret}",
       "Basic amFuZTpzZWNyZXQ=",
       ""},
      {"client certificate files",
       {{"clientCert", true}},
       "{client-certificate: " + server_.clientCertFile() +
           ", client-key: " + server_.clientKeyFile() + "}",
       "",
       "vorlane-test"},
      {"client certificate data",
       {{"clientCert", true}},
       "{client-certificate-data: " + certData + ", client-key-data: " + keyData + "}",
       "",
       "vorlane-test"},
  };
  for (const auto& c : cases) {
    server_.script({{"auth", c.auth}, {"namespaces", {{{"name", "p1"}}}}});
    auto kube = client(caLine(), c.user);
    ASSERT_TRUE(kube) << c.name << ": " << kube.error().message;
    auto list = (*kube)->ListNamespaces();
    ASSERT_TRUE(list) << c.name << ": " << list.error().message;
    ASSERT_EQ(list->size(), 1u) << c.name;
    EXPECT_EQ((*list)[0].name, "p1");
    EXPECT_EQ((*list)[0].phase, "Active");
    // The server lives through all the cases, so the request of this case is the last one.
    auto last = server_.requests().back();
    EXPECT_EQ(last["authorization"], std::string(c.authorization)) << c.name;
    EXPECT_EQ(last["clientCert"], std::string(c.clientCert)) << c.name;
    EXPECT_EQ(last["accept"], "application/json");
    EXPECT_EQ(last["userAgent"], "vorlane-test/1");
  }
}

TEST_F(KubeClientTest, ExecPluginCredentialIsReusedUntilItExpires) {
  auto t0 = std::chrono::system_clock::now();
  // The clients hold this variable by reference through their clock, so assigning to it later
  // moves their time.
  auto now = t0;
  for (const char* version :
       {"client.authentication.k8s.io/v1", "client.authentication.k8s.io/v1beta1"}) {
    // Starts the count again for the second version.
    std::remove(dir_.file("runs").c_str());
    server_.script({{"auth", {{"token", "from-plugin"}}}});
    std::string path = plugin(
        {{"apiVersion", version},
         {"kind", "ExecCredential"},
         {"status", {{"token", "from-plugin"}, {"expirationTimestamp", "2099-01-01T00:00:00Z"}}}});
    auto kube = client(caLine(),
                       std::string("{exec: {command: ") + path + ", apiVersion: " + version +
                           ", interactiveMode: Never, env: [{name: PLUGIN_ENV, value: x}]}}",
                       [&] { return now; });
    ASSERT_TRUE(kube) << kube.error().message;
    // The credential is good until 2099, so the first request runs the plugin and the next two
    // reuse its token.
    for (int i = 0; i < 3; ++i) {
      auto list = (*kube)->ListNamespaces();
      ASSERT_TRUE(list) << version << ": " << list.error().message;
    }
    EXPECT_EQ(pluginRuns(), 1) << version;
    // The plugin must be told the API version from the config, and that it is not interactive,
    // which follows from interactiveMode: Never.
    EXPECT_EQ(json::parse(ReadFileText(dir_.file("exec-info"))),
              (json{{"kind", "ExecCredential"},
                    {"apiVersion", version},
                    {"spec", {{"interactive", false}}}}));
  }

  // An expiry that has passed makes the next request run the plugin again.
  std::remove(dir_.file("runs").c_str());
  std::string path = plugin(
      {{"apiVersion", "client.authentication.k8s.io/v1beta1"},
       {"kind", "ExecCredential"},
       {"status", {{"token", "from-plugin"}, {"expirationTimestamp", "2026-01-01T00:10:00Z"}}}});
  // Ten minutes before the credential expires: the first two requests share one run.
  now = *ParseRFC3339("2026-01-01T00:00:00Z");
  auto kube = client(
      caLine(), "{exec: {command: " + path + ", apiVersion: client.authentication.k8s.io/v1beta1}}",
      [&] { return now; });
  ASSERT_TRUE(kube);
  ASSERT_TRUE((*kube)->ListNamespaces());
  ASSERT_TRUE((*kube)->ListNamespaces());
  // Exactly the expiry time, not after it: a credential counts as expired from that moment, so the
  // third request makes the second run.
  now = *ParseRFC3339("2026-01-01T00:10:00Z");
  ASSERT_TRUE((*kube)->ListNamespaces());
  EXPECT_EQ(pluginRuns(), 2);
}

TEST_F(KubeClientTest, ExecPluginCertificateAndPluginFailures) {
  server_.script({{"auth", {{"clientCert", true}}}});
  // Unlike the -data fields of a kubeconfig, a plugin's certificate and key are plain PEM text, so
  // the files go in without base64.
  std::string path = plugin({{"apiVersion", "client.authentication.k8s.io/v1"},
                             {"kind", "ExecCredential"},
                             {"status",
                              {{"clientCertificateData", ReadFileText(server_.clientCertFile())},
                               {"clientKeyData", ReadFileText(server_.clientKeyFile())}}}});
  auto kube =
      client(caLine(),
             "{exec: {command: " + path +
                 ", apiVersion: client.authentication.k8s.io/v1, interactiveMode: IfAvailable}}");
  ASSERT_TRUE(kube);
  auto list = (*kube)->ListNamespaces();
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_EQ(server_.requests().back()["clientCert"], "vorlane-test");

  // An empty command stands for a script printing the credential; a command that is given is used
  // as it is, here a path where nothing exists. message is the text after the server and context.
  struct Case {
    const char* name;
    json credential;
    std::string command;
    std::string message;
  } cases[] = {
      {"version mismatch",
       {{"apiVersion", "client.authentication.k8s.io/v1beta1"}, {"status", {{"token", "t"}}}},
       "",
       "getting credentials: exec plugin is configured to use API version "
       "client.authentication.k8s.io/v1, plugin "
       "returned version client.authentication.k8s.io/v1beta1"},
      {"no status",
       {{"apiVersion", "client.authentication.k8s.io/v1"}},
       "",
       "getting credentials: exec plugin didn't return a status field"},
      {"only a certificate",
       {{"apiVersion", "client.authentication.k8s.io/v1"},
        {"status", {{"clientCertificateData", "x"}}}},
       "",
       "getting credentials: exec plugin returned only certificate or key, not both"},
      {"not installed", json::object(), dir_.file("no-such-plugin"),
       "getting credentials: exec: executable " + dir_.file("no-such-plugin") + " not found"},
  };
  for (const auto& c : cases) {
    std::string command = c.command.empty() ? plugin(c.credential) : c.command;
    auto failing = client(
        caLine(), "{exec: {command: " + command +
                      ", apiVersion: client.authentication.k8s.io/v1, "
                      "interactiveMode: Never, installHint: 'install it with: apt install x'}}");
    // Making the client succeeds even when its plugin is missing or prints the wrong thing; the
    // plugin's failure shows at the first request.
    ASSERT_TRUE(failing);
    auto result = (*failing)->ListNamespaces();
    ASSERT_FALSE(result) << c.name;
    std::string prefix = "Kubernetes API at " + server_.url() + " (context \"test\"): ";
    // Only the start is compared, so more text, such as an install hint, may follow.
    EXPECT_TRUE(result.error().message.starts_with(prefix + c.message))
        << c.name << ": " << result.error().message;
  }
}

TEST_F(KubeClientTest, TrustAndRefusalsNameTheServerAndContext) {
  server_.script({{"auth", {{"token", "right"}}}});
  std::string prefix = "Kubernetes API at " + server_.url() + " (context \"test\"): ";
  struct Case {
    const char* name;
    std::string cluster;
    std::string user;
    // For the unrelated CA only the prefix is expected, since the rest is the TLS library's
    // wording.
    std::string error;  // empty: succeeds
  } cases[] = {
      {"CA data", "certificate-authority-data: " + EncodeBase64(ReadFileText(server_.caFile())),
       "{token: right}", ""},
      {"insecure", "insecure-skip-tls-verify: true", "{token: right}", ""},
      {"unrelated CA", "certificate-authority: " + server_.otherCAFile(), "{token: right}", prefix},
      {"wrong token", caLine(), "{token: wrong}",
       prefix + "Unauthorized (the server refused a bearer token)"},
  };
  for (const auto& c : cases) {
    auto kube = client(c.cluster, c.user);
    ASSERT_TRUE(kube) << c.name;
    auto list = (*kube)->ListNamespaces();
    if (c.error.empty()) {
      EXPECT_TRUE(list) << c.name << ": " << list.error().message;
    } else {
      ASSERT_FALSE(list) << c.name;
      EXPECT_TRUE(list.error().message.starts_with(c.error))
          << c.name << ": " << list.error().message;
    }
  }
  // A refusal in the form of a Kubernetes status: its message must come back word for word after
  // the prefix, which the exact comparison below checks.
  server_.script(
      {{"fail",
        {{"namespaces",
          {{"code", 403},
           {"reason", "Forbidden"},
           {"message",
            "namespaces is forbidden: User \"jane\" cannot list resource \"namespaces\""}}}}}});
  auto kube = client(caLine(), "{token: right}");
  auto list = (*kube)->ListNamespaces();
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message,
            prefix + "namespaces is forbidden: User \"jane\" cannot list resource \"namespaces\"");
}

TEST(KubeClientServerName, TheCertificateIsCheckedAgainstTlsServerName) {
  KubeStandin server("kube.internal");
  ASSERT_TRUE(server.running()) << server.error();
  TempDir dir;
  for (bool named : {true, false}) {
    std::string extra = "certificate-authority: " + server.caFile();
    // The line end and four spaces put this key beside certificate-authority in the cluster's
    // mapping.
    if (named) extra += "\n    tls-server-name: kube.internal";
    WriteFileText(dir.file("config"), KubeconfigText(server.url(), extra, "{token: t}"));
    auto config = LoadClientConfig([&](const std::string& name) -> std::optional<std::string> {
      if (name == "KUBECONFIG") return dir.file("config");
      return std::nullopt;
    });
    ASSERT_TRUE(config);
    Client kube(*config, {});
    auto list = kube.ListNamespaces();
    // The CA is trusted both times, so the name alone decides: without tls-server-name the
    // certificate does not match the host in the URL and the request must fail. The message is
    // read just on failure, as a success has no error.
    EXPECT_EQ(static_cast<bool>(list), named) << (list ? "" : list.error().message);
  }
}

TEST_F(KubeClientTest, WatchDeliversPodsResumesFromTheLastVersionAndSkipsOtherEvents) {
  // The first stream holds a pod, an error event, a line that is not JSON, and one event cut in
  // two with a pause between the halves, and then it ends. The second is held open after its
  // event, so the watch has to end from the client's side.
  server_.script(
      {{"watches",
        {{{"steps",
           {{{"type", "ADDED"}, {"phase", "Pending"}, {"resourceVersion", "77"}},
            {{"event",
              {{"type", "ERROR"},
               {"object", {{"kind", "Status"}, {"code", 500}, {"message", "boom"}}}}}},
            {{"raw", "not json\n"}},
            {{"raw", "{\"type\":\"MODI"}},
            {{"sleepMs", 30}},
            {{"raw",
              "FIED\",\"object\":{\"kind\":\"Pod\",\"metadata\":{\"name\":\"x\","
              "\"resourceVersion\":\"78\"},"
              "\"status\":{\"phase\":\"ContainerCreating\"}}}\n"}}}},
          {"then", "end"}},
         {{"steps", {{{"type", "MODIFIED"}, {"phase", "Running"}}}}, {"then", "hold"}}}}});
  auto kube = client(caLine(), "{token: t}");
  ASSERT_TRUE(kube);
  std::vector<std::string> seen;
  std::atomic<bool> started{false};
  WatchLimits limits;
  // Sent to the server as timeoutSeconds, which is why both queries below carry 60.
  limits.secondsLeft = [] { return 60; };
  limits.started = &started;
  auto st = (*kube)->WatchPods("db", "app=mydb", limits, [&](const WatchEvent& ev) {
    seen.push_back(ev.type + (ev.isPod ? " pod " + ev.phase : " " + ev.message));
    // Returning false ends the watch, here at the first running pod; true asks for more.
    return !(ev.isPod && ev.phase == "Running");
  });
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_TRUE(started);
  // Neither the error event nor the unreadable line ends the watch, and the two halves arrive as
  // one event.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "ADDED pod Pending", "ERROR boom",
                      "ERROR unable to decode an event from the watch stream: not json",
                      "MODIFIED pod ContainerCreating", "MODIFIED pod Running"}));
  auto requests = server_.requests();
  // One request for each stream. The first names no version; the second resumes from 78, the
  // version of the last pod seen, not from the 77 before it.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], "/api/v1/namespaces/db/pods");
  EXPECT_EQ(requests[0]["query"], "labelSelector=app%3Dmydb&timeoutSeconds=60&watch=true");
  EXPECT_EQ(requests[1]["query"],
            "labelSelector=app%3Dmydb&resourceVersion=78&timeoutSeconds=60&watch=true");
}

TEST_F(KubeClientTest, ACancelledWatchEndsAndAFailedStartIsAnError) {
  server_.script({{"watches", json::array()}});
  auto kube = client(caLine(), "{token: t}");
  ASSERT_TRUE(kube);
  std::atomic<bool> cancel{false};
  WatchLimits limits;
  // The watch gets a pointer, so the flag has to outlive it.
  limits.cancel = &cancel;
  limits.secondsLeft = [] { return 60; };
  // Sets the flag while WatchPods blocks this thread.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  auto start = std::chrono::steady_clock::now();
  auto st = (*kube)->WatchPods("db", "app=x", limits, [](const WatchEvent&) { return true; });
  // Joined before anything can leave the test: destroying a thread that is still joinable ends the
  // program.
  stopper.join();
  // Being cancelled is a normal end, not an error. The limit of 5 seconds, far below the 60 the
  // watch was allowed, shows that the flag ended it and not the time.
  EXPECT_TRUE(st);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  server_.script({{"fail", {{"pods", {{"code", 403}, {"message", "pods is forbidden"}}}}}});
  // limits still points at the flag; left set, it could end this watch before the server's refusal
  // is seen.
  cancel = false;
  st = (*kube)->WatchPods("db", "app=x", limits, [](const WatchEvent&) { return true; });
  ASSERT_FALSE(st);
  // A watch that cannot start reports the server's message with the same prefix as a list request.
  EXPECT_EQ(st.error().message,
            "Kubernetes API at " + server_.url() + " (context \"test\"): pods is forbidden");
}

}  // namespace
}  // namespace vorlane::kube
