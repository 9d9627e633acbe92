// The cluster commands as processes with the real helm, against the
// Kubernetes API stand-in: setup from a chart repository, a directory and an
// archive, list, inspect, update, add and remove database, destroy, and
// helm's own failures. What they leave behind is read back with real helm.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/cmd/modules/kube_fixture.h"
#include "tests/support/real_kube_tools.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// A version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b. It has no
// anchors, so the caller has to match the whole text.
const std::string kUUID = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

class RealHelmCli : public KubeCli {
 protected:
  void SetUp() override {
    KubeCli::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    VORLANE_REQUIRE_REAL_TOOLS_PRESENT(!helmPath_.empty());
    script();
    platformChart_ = MakeChart(home_.file("platform"));
    // Two versions, so that a request for 0.21.4 can be told from a setup that just takes the
    // newest.
    for (const char* version : {"0.21.5", "0.21.4"}) {
      ChartSpec spec;
      spec.version = version;
      spec.appVersion = version;
      // Lives for one round: the chart is packed into repoDir_ before this directory goes away.
      TempDir scratch;
      std::filesystem::create_directories(repoDir_.file("vorlane/helm/vorlane"));
      PackChart(MakeChart(scratch.path(), spec),
                repoDir_.file(std::string("vorlane/helm/vorlane/vorlane-") + version + ".tgz"));
    }
  }

  // The stand-in's script: the token, the namespaces that exist up front, and `extra`.
  void script(json extra = json::object()) {
    extra["auth"] = {{"token", "kube-token"}};
    // A test that gives its own list replaces this one completely and has to name each namespace
    // it needs, vorlane included.
    if (!extra.contains("namespaces")) extra["namespaces"] = {"default", "vorlane"};
    kube_.script(extra);
  }

  // The program with the real helm as VORLANE_HELM and the loopback chart repository.
  ProcResult cli(const std::vector<std::string>& args, const std::string& input = "",
                 std::map<std::string, std::string> env = {}) {
    // These three are set last, so they win over the same names in env. The repository address
    // ends at vorlane/helm, the directory above the vorlane folder that SetUp fills.
    env["VORLANE_HELM"] = helmPath_;
    env["VORLANE_CHART_REPO"] = repo_.url() + "/vorlane/helm";
    env["HELM_CACHE_HOME"] = home_.file(".helm/cache");
    return run(args, input, env);
  }

  // Real helm itself, as the user would run it beside the program.
  ProcResult helm(const std::vector<std::string>& args) {
    ProcOptions o;
    o.env = {{"HOME", home_.path()}, {"HELM_CACHE_HOME", home_.file(".helm/cache")}};
    // Without KUBECONFIG helm falls back to the configuration under HOME. The other variables
    // could send it to another namespace, release store or context than the one the program used.
    o.unsetEnv = {"KUBECONFIG", "HELM_NAMESPACE", "HELM_DRIVER", "HELM_KUBECONTEXT"};
    o.timeout = std::chrono::seconds(60);
    return RunProcess(helmPath_, args, o);
  }

  json helmJson(const std::vector<std::string>& args) {
    auto r = helm(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With exceptions off, bad JSON gives a discarded value instead of throwing, so the failure
    // message can show helm's output.
    auto j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out;
    return j;
  }

  std::string helmPath_ = RealHelmPath();
  std::string platformChart_;
  TempDir repoDir_;
  // Has to come after repoDir_: members are built in the order they are declared and this one
  // reads its path. They are destroyed in reverse, so the server goes before its directory.
  ChartServer repo_{repoDir_.path()};
};

// The cluster id a setup printed.
std::string clusterIdOf(const std::string& err) {
  // Holds positions inside err, so the id is copied out with str() before returning. Without a
  // match the result is empty, which then fails the caller's check of the id's form.
  std::smatch m;
  static const std::regex installed(R"(Successfully installed chart: \(([^)]+)\))");
  return std::regex_search(err, m, installed) ? m[1].str() : "";
}

TEST_F(RealHelmCli, SetupListInspectAndUpdateFromEachChartSource) {
  std::string archive = home_.file("vorlane-0.21.5.tgz");
  PackChart(platformChart_, archive);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string chartVersion;
  } cases[] = {
      {"the chart repository", {"--version", "0.21.4"}, "0.21.4"},
      {"a chart directory", {"-c", platformChart_}, "0.21.5"},
      {"a chart archive", {"-c", archive}, "0.21.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"setup", "--set", "tier=silver"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto setup = cli(args);
    ASSERT_EQ(setup.exitCode, 0) << setup.err;
    std::string id = clusterIdOf(setup.err);
    EXPECT_TRUE(std::regex_match(id, std::regex("vorlane-" + kUUID))) << setup.err;
    EXPECT_NE(setup.err.find("Your login credentials: [username: \"chart-admin\"; key: "
                             "\"chart-pass-123\"]"),
              std::string::npos)
        << setup.err;
    // The id has two uses that must agree: it is the release name and also the clusterId value
    // given to the chart.
    auto values = helmJson({"get", "values", id, "-n", "vorlane", "-o", "json"});
    EXPECT_EQ(values["clusterId"], id);
    EXPECT_EQ(values["tier"], "silver");

    auto list = cli({"list", "-o", "json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    auto rows = json::parse(list.out, nullptr, false);
    ASSERT_TRUE(rows.is_array() && rows.size() == 1) << list.out;
    EXPECT_EQ(rows[0]["id"], id);
    EXPECT_EQ(rows[0]["namespace"], "vorlane");
    EXPECT_EQ(rows[0]["status"], "deployed");
    EXPECT_EQ(rows[0]["chart"], "vorlane");
    EXPECT_EQ(rows[0]["appVersion"], c.chartVersion);

    auto inspect = cli({"inspect", id});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.err;
    EXPECT_NE(inspect.out.find("clusterId: " + id + "\n"), std::string::npos) << inspect.out;
    EXPECT_NE(inspect.out.find("tier: silver\n"), std::string::npos) << inspect.out;

    // No id is passed, so update has to find the one cluster itself; the input line answers its
    // confirmation.
    auto update = cli({"update", "-c", platformChart_, "--set", "tier=gold"}, "y\n");
    ASSERT_EQ(update.exitCode, 0) << update.err;
    EXPECT_NE(update.err.find("Successfully upgraded chart: (" + id + ")"), std::string::npos)
        << update.err;
    // The comparison is exact: tier is changed and clusterId is still there although the command
    // line did not repeat it.
    EXPECT_EQ(helmJson({"get", "values", id, "-n", "vorlane", "-o", "json"}),
              (json{{"clusterId", id}, {"tier", "gold"}}));
    // Revision 2 shows an upgrade of the same release, not a removal and a new install.
    EXPECT_EQ(helmJson({"status", id, "-n", "vorlane", "-o", "json"})["version"], 2);

    // The next round expects exactly one row from list, and the inspect after the loop expects no
    // cluster, so each round has to clean up.
    ASSERT_EQ(helm({"uninstall", id, "-n", "vorlane"}).exitCode, 0);
  }
  auto empty = cli({"inspect"});
  EXPECT_EQ(empty.err,
            "info vorlane cluster not found, setup a new cluster using the setup command\n");
}

TEST_F(RealHelmCli, ListShowsDeployedAndFailedReleasesOfTheVorlaneNamespaces) {
  // Three namespaces with vorlane in their names, at the start, at the end or alone, and one
  // without, whose release must not be listed.
  script({{"namespaces", {"default", "vorlane", "my-vorlane", "vorlane-x"}}});
  ChartSpec spec;
  spec.name = "vorlane";
  std::string broken = MakeChart(home_.file("broken"), spec);
  // A space is not allowed in a ConfigMap key, so the server refuses the object and helm records
  // the release as failed.
  WriteFileText(broken + "/templates/config.yaml",
                "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: bad\ndata:\n  \"a key\": x\n");
  for (const auto& [name, ns] : std::vector<std::pair<std::string, std::string>>{
           {"vorlane-b", "vorlane"}, {"vorlane-a", "my-vorlane"}, {"in-default", "default"}})
    ASSERT_EQ(helm({"install", name, platformChart_, "-n", ns}).exitCode, 0);
  // Leaves vorlane-b with two revisions, of which list has to show one row.
  ASSERT_EQ(helm({"upgrade", "vorlane-b", platformChart_, "-n", "vorlane"}).exitCode, 0);
  EXPECT_EQ(helm({"install", "vorlane-c", broken, "-n", "vorlane-x"}).exitCode, 1);

  auto r = cli({"list", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto rows = json::parse(r.out, nullptr, false);
  ASSERT_TRUE(rows.is_array()) << r.out;
  std::vector<std::string> got;
  for (const auto& row : rows)
    got.push_back(row.value("id", "") + " " + row.value("namespace", "") + " " +
                  row.value("status", "") + " " + row.value("chart", "") + " " +
                  row.value("appVersion", ""));
  // The expected order is by release name: vorlane-b was installed before vorlane-a but comes
  // after it.
  EXPECT_EQ(got, (std::vector<std::string>{"vorlane-a my-vorlane deployed vorlane 0.21.5",
                                           "vorlane-b vorlane deployed vorlane 0.21.5",
                                           "vorlane-c vorlane-x failed vorlane 0.21.5"}));
  // The form in which Go prints a time, such as 2030-01-02 03:04:05.678 +0000 UTC. The fraction is
  // optional because Go leaves it out when it is zero.
  std::regex goTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d+)? [+-]\d{4} \S+)");
  for (const auto& row : rows)
    EXPECT_TRUE(std::regex_match(row.value("updated", ""), goTime)) << row;
}

TEST_F(RealHelmCli, AddDatabaseWaitsForItsPodAndRemoveDatabaseTakesItAway) {
  std::string chart = home_.file("charts/pg");
  std::filesystem::create_directories(chart + "/templates");
  WriteFileText(chart + "/Chart.yaml", "apiVersion: v2\nname: pg\nversion: 0.1.0\n");
  // The default name is db, so a release called orders with the default left in place would show
  // up in the values check below.
  WriteFileText(chart + "/values.yaml", "name: db\n");
  WriteFileText(chart + "/templates/db.yaml",
                "apiVersion: apps/v1\nkind: StatefulSet\nmetadata:\n  name: {{ .Values.name }}\n"
                "spec:\n  selector:\n    matchLabels: {app: {{ .Values.name }}}\n  template:\n"
                "    metadata:\n      labels: {app: {{ .Values.name }}}\n"
                "    spec:\n      containers: [{name: db, image: postgres}]\n");
  auto add = cli({"add", "database", "postgres", "-c", chart, "--name", "orders"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  auto out = lines(add.err);
  // Guards front() and back(), which must not be called on an empty list. The lines between the
  // first and the last are not checked.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), "Successfully installed chart: (orders)");
  EXPECT_EQ(out.back(),
            "Database is up & running, use this domain name (orders.db.svc.cluster.local) in "
            "lookdeck for adding database to vorlane");
  // The namespace db is not among those script() sets up, so it has to come into being through the
  // add command.
  auto releases = helmJson({"list", "-n", "db", "-o", "json"});
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0]["name"], "orders");
  // Without --all helm prints only the values given by the user, so this name was passed by the
  // program and is not the chart's default.
  EXPECT_EQ(helmJson({"get", "values", "orders", "-n", "db", "-o", "json"})["name"], "orders");

  auto remove = cli({"remove", "database", "orders"});
  ASSERT_EQ(remove.exitCode, 0) << remove.err;
  EXPECT_EQ(lines(remove.err),
            (std::vector<std::string>{"Successfully removed chart: (orders)",
                                      "Removed database (orders) from kubernetes"}));
  EXPECT_EQ(helm({"list", "-n", "db", "-o", "json"}).out, "[]\n");
  auto again = cli({"remove", "database", "orders"});
  EXPECT_EQ(again.exitCode, 255);
  EXPECT_NE(again.err.find("Error: uninstall: Release not loaded: orders: release: not found"),
            std::string::npos)
      << again.err;
}

TEST_F(RealHelmCli, WithoutThePlatformNamespaceSetupFailsWithTheServersNotFound) {
  script({{"namespaces", {"default"}}});
  auto r = cli({"setup", "-c", platformChart_});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("Error: INSTALLATION FAILED: create: failed to create: "
                       "namespaces \"vorlane\" not found"),
            std::string::npos)
      << r.err;
  // helm keeps its release record in the target namespace, so without that namespace no failed
  // release is left behind either.
  EXPECT_EQ(helm({"list", "-A", "-o", "json"}).out, "[]\n");
}

// helm words a refused object over several lines: the reason is on the later ones.
TEST_F(RealHelmCli, HelmsWholeMultiLineErrorReachesTheUser) {
  ChartSpec spec;
  spec.name = "broken";
  std::string broken = MakeChart(home_.file("broken"), spec);
  WriteFileText(broken + "/templates/config.yaml",
                "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: broken-config\n"
                "data:\n  \"a key\": x\n");
  auto invalid = cli({"setup", "-c", broken});
  EXPECT_EQ(invalid.exitCode, 255);
  const std::string first = "Error: INSTALLATION FAILED: 1 error occurred:\n";
  const std::string reason =
      "* ConfigMap \"broken-config\" is invalid: data[a key]: Invalid value: \"a key\": a valid "
      "config key must consist of alphanumeric characters, '-', '_' or '.' (e.g. 'key.name',  or "
      "'KEY_NAME',  or 'key-name', regex used for validation is '[-._a-zA-Z0-9]+')\n";
  // The reason is searched for after the end of the first line, so the check holds only if the
  // later lines came through as well, in that order.
  size_t at = invalid.err.find(first);
  ASSERT_NE(at, std::string::npos) << invalid.err;
  EXPECT_NE(invalid.err.find(reason, at + first.size()), std::string::npos)
      << "helm's later lines are missing:\n"
      << invalid.err;
  // The failed release is left for the user to see, as helm leaves it.
  auto failed = helmJson({"list", "-n", "vorlane", "--failed", "-o", "json"});
  EXPECT_EQ(failed.size(), 1u) << failed.dump();
}

// destroy deletes the account's projects, waits for their namespaces, then
// uninstalls the cluster's release with the real helm.
class RealHelmDestroy : public RealHelmCli {
 protected:
  // Used both as the id given to login and as the release name, which is how destroy can find the
  // release.
  static constexpr const char* kCluster = "vorlane-0b9d6f1e-3c2a-4f5e-8d7c-1a2b3c4d5e6f";
  // Set in the constructor because googletest runs that before SetUp.
  RealHelmDestroy() { loginAnswers_ = "p1\n"; }
  void beforeLogin() override {
    seed("/v1/config/projects/p1", json{{"id", "p1"}, {"name", "p1"}});
  }
};

TEST_F(RealHelmDestroy, UninstallsTheClustersReleaseAfterItsProjectsAreGone) {
  auto login = run({"login", "--username", server_.user(), "--key", server_.key(), "--url",
                    server_.url(), "--id", kCluster},
                   "p1\n");
  ASSERT_EQ(login.exitCode, 0) << login.err;
  auto install = helm({"install", kCluster, platformChart_, "-n", "vorlane"});
  ASSERT_EQ(install.exitCode, 0) << install.err;
  // The project's namespace is gone by the first look.
  script({{"namespaces", {{{"name", "p1"}, {"phase", "Terminating"}, {"lists", 0}}, "vorlane"}}});
  // The input line confirms the destruction.
  auto r = cli({"destroy"}, "y\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  auto out = lines(r.err);
  // The position of this line is left open, while the final message has to be the last line.
  EXPECT_NE(std::find(out.begin(), out.end(), "Successfully deleted project (p1)"), out.end())
      << r.err;
  EXPECT_EQ(out.back(), "Vorlane cluster has been destroyed successfully 😢");
  EXPECT_EQ(helm({"list", "-A", "-o", "json"}).out, "[]\n");
  // helm list leaves out a release that was uninstalled with its history kept; status would still
  // find it, so this shows that the record is gone too.
  EXPECT_EQ(helm({"status", kCluster, "-n", "vorlane"}).err, "Error: release: not found\n");
}

}  // namespace
}  // namespace vorlane::testing
