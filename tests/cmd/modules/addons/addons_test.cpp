// add database and remove database as the real binary against the helm and
// Kubernetes stand-ins, and the start limit in-process on a fake clock.
#include "cmd/modules/addons/addons.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/cmd/modules/kube_fixture.h"
#include "tests/support/capture_fd.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_server.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

const std::string kDNSRule =
    "a DNS-1123 subdomain must consist of lower case alphanumeric characters, '-' or '.', and must "
    "start and end "
    "with an alphanumeric character (e.g. 'example.com', regex used for validation is "
    "'[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*'";

// One watch that reports Pending, pauses 50 ms, reports Running and then stays open. Because the
// stream does not end by itself, a command that finishes must have stopped on the Running event.
json pendingThenRunning() {
  return json::array({{{"steps",
                        {{{"type", "ADDED"}, {"phase", "Pending"}},
                         {{"sleepMs", 50}},
                         {{"type", "MODIFIED"}, {"phase", "Running"}}}},
                       {"then", "hold"}}});
}

class AddonsTest : public KubeCli {
 protected:
  // The helm calls that install something, in call order. Other helm calls are left out, so a test
  // can count installs whatever else the command asks helm.
  std::vector<std::string> installs() {
    std::vector<std::string> out;
    for (auto& call : helmCalls())
      if (call.starts_with("install ")) out.push_back(call);
    return out;
  }
};

TEST_F(AddonsTest, BadArgumentsFailBeforeTheClusterIsTouched) {
  std::string longName(300, 'a');
  longName[150] = '.';
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"add", "database"}, "Database type not provided as an argument"},
      {{"add", "database", "redis"}, "unkown database (redis) provided as argument"},
      {{"add", "database", "mysql", "--name", "Orders"},
       "invalid name for database: (Orders): " + kDNSRule},
      {{"add", "database", "mysql", "--name", "a..b"},
       "invalid name for database: (a..b): " + kDNSRule},
      {{"add", "database", "mysql", "--name", "db-"},
       "invalid name for database: (db-): " + kDNSRule},
      {{"add", "database", "mysql", "--name", "x_y"},
       "invalid name for database: (x_y): " + kDNSRule},
      // The values file is read before the name is checked.
      {{"add", "database", "mysql", "--name", "Orders", "-f", "missing.yaml"},
       "open missing.yaml: No such file or directory"},
      {{"add", "database", "mysql", "--set", "a=1,"}, "invalid value ([]) provided for flag --set"},
      {{"remove", "database"}, "Database name not provided as an argument"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.exitCode, 255) << ::testing::PrintToString(c.args);
    EXPECT_NE(r.err.find("Error: " + c.error), std::string::npos) << r.err;
  }
  // Checked once after the loop: both records grow from run to run, so a single install or request
  // by one of the cases would show here.
  EXPECT_TRUE(installs().empty());
  EXPECT_TRUE(kube_.requests().empty());
}

TEST_F(AddonsTest, PendingThenRunningWithEachKindOfKubeconfigCredential) {
  // A credential plugin that hands out the stand-in's token.
  std::string plugin = home_.file("kube-plugin.sh");
  WriteFileText(plugin,
                "#!/bin/sh\necho "
                "'{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\","
                "\"status\":{\"token\":\"plugin-token\"}}'\n");
  // The kubeconfig names this script as a command to execute, so it needs the execute bit.
  chmod(plugin.c_str(), 0755);
  struct Case {
    const char* name;
    json auth;
    std::string user;
  } cases[] = {
      {"postgres", {{"token", "kube-token"}}, "{token: kube-token}"},
      {"client-cert",
       {{"clientCert", true}},
       "{client-certificate: " + kube_.clientCertFile() + ", client-key: " + kube_.clientKeyFile() +
           "}"},
      {"exec-plugin",
       {{"token", "plugin-token"}},
       "{exec: {command: " + plugin +
           ", apiVersion: client.authentication.k8s.io/v1, interactiveMode: Never}}"},
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    kube_.script({{"auth", c.auth}, {"watches", pendingThenRunning()}});
    kubeconfig(c.user);
    // The --set value contradicts the database name on purpose; the check of the helm values after
    // the loop depends on it.
    std::vector<std::string> args = {"add",  "database", "postgres",  "-c",
                                     chart_, "--set",    "name=other"};
    // The first case leaves --name out, so the database type becomes the name and one more log
    // line is expected. The others pass their own name, which also keeps the three releases apart.
    if (name != "postgres") args.insert(args.end(), {"--name", name});
    // The request log is not cleared between cases, so each case looks only at the entries from
    // this index on.
    size_t before = kube_.requests().size();
    auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
    std::vector<std::string> want;
    if (name == "postgres")
      want.push_back("--name flag not provided using the name (postgres) for database");
    for (const std::string& line :
         {"Successfully installed chart: (" + name + ")",
          std::string("Waiting for database to start..."),
          std::string("Database pod status (Pending)"),
          "Database is up & running, use this domain name (" + name +
              ".db.svc.cluster.local) in lookdeck for adding database to vorlane"})
      want.push_back(line);
    EXPECT_EQ(lines(r.err), want) << name;
    auto requests = kube_.requests();
    // Exactly one list and one watch. The watch is held open, so a third request would mean that
    // it was dropped and resumed or that a call was repeated.
    ASSERT_EQ(requests.size(), before + 2) << name;
    EXPECT_EQ(requests[before]["path"], "/api/v1/namespaces/db/pods");
    // %3D is the encoded equals sign: for the first case the selector reads app=postgres.
    EXPECT_EQ(requests[before]["query"], "labelSelector=app%3D" + name);
    EXPECT_NE(requests[before + 1]["query"].get<std::string>().find("watch=true"),
              std::string::npos);
    // The watch is a request of its own and has to carry the credential just as the list did.
    EXPECT_EQ(requests[before + 1]["status"], 200) << name;
  }
  auto calls = installs();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0],
            "install --namespace db --create-namespace --devel --values - --output json -- "
            "postgres " +
                chart_);
  // The release's "name" value is the database name whatever --set said.
  for (const auto& call : helm_.calls()) {
    if (call["argv"][0] != "install") continue;
    auto argv = call["argv"].get<std::vector<std::string>>();
    EXPECT_EQ(call["values"][0]["path"], "-");
    // The install arguments end with the release name and then the chart, so the name is the last
    // but one. In the first case both sides are "postgres", although --set asked for "other".
    EXPECT_EQ(json::parse(call["values"][0]["content"].get<std::string>())["name"],
              argv[argv.size() - 2]);
  }
}

TEST_F(AddonsTest, TheDatabaseTypeIsCompletedInItsOrder) {
  auto r = run({"__complete", "add", "database", ""});
  EXPECT_EQ(r.exitCode, 0);
  // The order is part of the contract: sorted alphabetically, mongo would come first.
  EXPECT_EQ(r.out, "mysql\npostgres\nsqlserver\nmongo\n:0\n");
  // After the type nothing is offered.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"__complete", "add", "database", "mysql", ""},
        std::vector<std::string>{"__complete", "add", "database", "mysql", "--name", "x", "p"}}) {
    // In the second case --name takes x as its value, which leaves p as a word after the type.
    // Postgres must not be offered there even though it starts with p.
    auto after = run(args);
    EXPECT_EQ(after.exitCode, 0);
    EXPECT_EQ(after.out, ":4\n") << ::testing::PrintToString(args);
  }
}

TEST_F(AddonsTest, RemoveDatabaseUninstallsFromTheDatabaseNamespace) {
  // After "--" every word is a name, and a name is never an option to helm.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"remove", "database", "orders.eu"}, {"remove", "database", "--", "orders.eu"}}) {
    // Seeded inside the loop because the previous run has removed the release.
    seedRelease("orders.eu", "db");
    auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(lines(r.err),
              (std::vector<std::string>{"Successfully removed chart: (orders.eu)",
                                        "Removed database (orders.eu) from kubernetes"}));
    EXPECT_EQ(helmCalls().back(), "uninstall --namespace db -- orders.eu");
  }
  // The failure must come from helm not finding a release called -x. An unknown-option error would
  // mean that the name had been read as a flag.
  auto dashed = run({"remove", "database", "--", "-x"});
  EXPECT_EQ(dashed.exitCode, 255);
  EXPECT_NE(dashed.err.find("Error: uninstall: Release not loaded: -x: release: not found\n"),
            std::string::npos)
      << dashed.err;
  EXPECT_EQ(helmCalls().back(), "uninstall --namespace db -- -x");
}

// The start limit on a fake clock against the real stand-in: a pod that never
// runs, over a watch that stays open or that the server keeps ending.
TEST_F(AddonsTest, APodThatNeverRunsEndsTheWaitAtTheLimitWithoutAnError) {
  // Copied into a string, since the pointer from getenv may not survive the setenv below.
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home_.path().c_str(), 1);
  unsetenv("KUBECONFIG");
  for (const char* then : {"hold", "end"}) {
    // Two watches are scripted, but with "hold" the first one never finishes and the second is not
    // reached. That is why ContainerCreating is expected only with "end".
    kube_.script(
        {{"auth", {{"token", "kube-token"}}},
         {"watches",
          json::array({{{"steps", {{{"type", "ADDED"}, {"phase", "Pending"}}}}, {"then", then}},
                       {{"steps", {{{"type", "MODIFIED"}, {"phase", "ContainerCreating"}}}},
                        {"then", then}}})}});
    size_t before = kube_.requests().size();
    CaptureFd err(2);
    // Time moves once the program has shown the last scripted phase and, when
    // the stand-in ends its watches, has resumed into the silent one after
    // them (the list and two watches before it). A resumed watch waits on the
    // clock too.
    const bool ends = std::string(then) == "end";
    // Declared after err because the condition reads the captured output by reference. If time
    // moved before the condition held, the limit could pass before the expected phases were
    // logged.
    ScopedClock clock([&] {
      std::string last = ends ? "(ContainerCreating)" : "(Pending)";
      return err.Peek().find("Database pod status " + last) != std::string::npos &&
             (!ends || kube_.requests().size() >= before + 4);
    });
    auto st = modules::addons::waitForDatabase("mydb");
    std::string text = err.Text();
    ASSERT_TRUE(st) << st.error().message;
    std::vector<std::string> want = {"Waiting for database to start...",
                                     "Database pod status (Pending)"};
    if (ends) want.push_back("Database pod status (ContainerCreating)");
    want.push_back("Database has been provisioned on kubernetes cluster");
    want.push_back(
        "But it is taking to much time to start, check if you have enough resource on the cluster");
    EXPECT_EQ(lines(text), want) << then;
    // The total is 180 s in both variants: resuming an ended watch must not start the limit
    // afresh.
    EXPECT_EQ(clock.clock().Elapsed(), std::chrono::seconds(180)) << then;
    auto requests = kube_.requests();
    // Counting from before, the list comes first, then the first watch, then the resumed one at
    // index 2.
    if (ends) {
      // The ended watch was resumed from the version of its last event.
      ASSERT_GE(requests.size(), before + 3);
      EXPECT_NE(requests[before + 2]["query"].get<std::string>().find("resourceVersion="),
                std::string::npos);
    }
  }
  setenv("HOME", savedHome.c_str(), 1);
}

// The limit covers the whole wait: an API server that accepts the first list
// and never answers (no read time-out either) ends at the limit, not later.
TEST_F(AddonsTest, AStalledFirstListEndsAtTheLimit) {
  ScriptedServer stalled;
  stalled.Stall("/api/v1/namespaces/db/pods", std::chrono::milliseconds(8000), R"({"items":[]})");
  WriteFileText(home_.file(".kube/config"),
                "current-context: c\nclusters: [{name: c, cluster: {server: '" + stalled.url() +
                    "'}}]\ncontexts: [{name: c, context: {cluster: c}}]\n");
  ScopedEnv home("HOME", home_.path());
  ScopedEnv kubeconfig("KUBECONFIG", std::nullopt);
  // With the read time-out off, the fake clock's limit is the one thing left that can end the
  // request before the server answers.
  ScopedEnv readTimeout("VORLANE_READ_TIMEOUT", "0");
  // Nothing settles: the server holds its answer past the limit.
  ScopedClock clock;
  CaptureFd err(2);
  auto start = std::chrono::steady_clock::now();
  auto st = modules::addons::waitForDatabase("mydb");
  auto took = std::chrono::steady_clock::now() - start;
  std::string text = err.Text();
  ASSERT_TRUE(st) << st.error().message;
  // Measured on the real clock. The server stays silent for 8 s, so finishing within 5 s shows
  // that the pending request was abandoned, while the fake clock went through the full 180 s.
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(clock.clock().Elapsed(), std::chrono::seconds(180));
  // There is no pod status line, as no list ever arrived to take a phase from.
  EXPECT_EQ(
      lines(text),
      (std::vector<std::string>{
          "Waiting for database to start...", "Database has been provisioned on kubernetes cluster",
          "But it is taking to much time to start, check if you have enough resource on the "
          "cluster"}));
}

// A stream of one phase over and over logs it once; each change is logged.
TEST_F(AddonsTest, APhaseIsLoggedWhenItChanges) {
  // Six events give three status lines: the three leading Pending events collapse into one,
  // ContainerCreating adds one, and the return to Pending is logged again because only the
  // previous phase counts. Running ends the wait and appears as the success message.
  json steps = json::array();
  for (const char* phase : {"Pending", "Pending", "Pending", "ContainerCreating", "Pending"})
    steps.push_back({{"type", "MODIFIED"}, {"phase", phase}});
  steps.push_back({{"type", "MODIFIED"}, {"phase", "Running"}});
  kube_.script({{"auth", {{"token", "kube-token"}}},
                {"watches", json::array({{{"steps", steps}, {"then", "hold"}}})}});
  ScopedEnv home("HOME", home_.path());
  ScopedEnv kubeconfig("KUBECONFIG", std::nullopt);
  CaptureFd err(2);
  auto st = modules::addons::waitForDatabase("mydb");
  std::string text = err.Text();
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(lines(text),
            (std::vector<std::string>{
                "Waiting for database to start...", "Database pod status (Pending)",
                "Database pod status (ContainerCreating)", "Database pod status (Pending)",
                "Database is up & running, use this domain name (mydb.db.svc.cluster.local) in "
                "lookdeck for adding database to vorlane"}));
}

}  // namespace
}  // namespace vorlane::testing
