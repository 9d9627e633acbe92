// setup and update as processes against the helm stand-in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "cmd/version.h"
#include "tests/cmd/modules/operations/cluster_fixture.h"
#include "tests/support/pty_runner.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// The six lines after a successful setup, with the chart's admin credentials.
std::vector<std::string> setupLines(const std::string& clusterId) {
  // Returned in print order, one element for each line of output. Adjacent literals are joined, so
  // the note about port forwarding is a single line although it spans three literals here. The
  // caller compares whole vectors, so a change in wording, order or number of lines shows up as a
  // failure.
  return {
      "info Vorlane (cluster id: \"" + clusterId + "\") has been successfully setup! 👍",
      "info You can visit lookdeck at http://localhost:4122/lookdeck 💻",
      "info Note: The url is only valid if you have done port forwarding using the commnad as per "
      "the docs at "
      "https://vorlane.dev/docs/install/kubernetes/local",
      "info Command => kubectl port-forward -n istio-system deployments/istio-ingressgateway "
      "4122:8080",
      "info If you have done forwarding on other port, use the login command to change the url",
      "info Your login credentials: [username: \"chart-admin\"; key: \"chart-pass-123\"] 🤫",
  };
}

// Splits at line feeds and drops the last one: "a\nb\n" gives two elements, not three. Blank lines
// stay as empty strings, so an unexpected blank line in the output still breaks a comparison.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

using ClusterSetup = ClusterCli;

TEST_F(ClusterSetup, InstallsUnderANewClusterIdWithTheChartsCredentials) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string valuesFile;  // written to values.yaml and passed with --file when not empty
    // Matched against the whole release name, so text before or after the pattern fails too.
    std::string idPattern;
    std::string chartVersion;   // the archive fetched; "" when the local chart is used
    json expectedVersionValue;  // the "version" the values carry
  };
  // The rows keep two versions apart. With --version 0.21.4 the archive fetched is
  // vorlane-0.21.4.tgz, yet the values still carry cmd::kVersion; when the values file says
  // "9.9.9", that is what helm receives, still with the 0.21.4 chart. SET, VERSION and
  // LOCAL_CHART_DIR do the work of --set, --version and -c. The \xff row needs setup to succeed
  // although the byte is not valid UTF-8.
  const Case cases[] = {
      {"no clusterId: vorlane-<uuid>, downloaded chart",
       {},
       {},
       "",
       "vorlane-" + kUUID,
       cmd::kVersion,
       cmd::kVersion},
      {"clusterId from the file",
       {"-c", chartDir_},
       {},
       "clusterId: abc\nreplicas: 2\n",
       "abc-" + kUUID,
       "",
       cmd::kVersion},
      {"clusterId from --set",
       {"-c", chartDir_, "--set", "clusterId=abc"},
       {},
       "",
       "abc-" + kUUID,
       "",
       cmd::kVersion},
      {"clusterId from SET",
       {"-c", chartDir_},
       {{"SET", "clusterId=abc"}},
       "",
       "abc-" + kUUID,
       "",
       cmd::kVersion},
      {"--version picks the archive, not the version value",
       {"--version", "0.21.4"},
       {},
       "",
       "vorlane-" + kUUID,
       "0.21.4",
       cmd::kVersion},
      {"VERSION too", {}, {{"VERSION", "0.21.4"}}, "", "vorlane-" + kUUID, "0.21.4", cmd::kVersion},
      {"a version in the values stays",
       {"--version", "0.21.4"},
       {},
       "version: \"9.9.9\"\n",
       "vorlane-" + kUUID,
       "0.21.4",
       "9.9.9"},
      {"a --set value that is not UTF-8",
       {"-c", chartDir_, "--set", "note=\xff"},
       {},
       "",
       "vorlane-" + kUUID,
       "",
       cmd::kVersion},
      {"local chart from an environment variable",
       {},
       {{"LOCAL_CHART_DIR", "charts/vorlane"}},
       "",
       "vorlane-" + kUUID,
       "",
       cmd::kVersion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the releases makes releases[0] below the one this row installed. The "vorlane"
    // namespace has to be there already, since install fails without it, as a later test shows.
    helm_.setState({{"namespaces", {"default", "vorlane"}}, {"releases", json::array()}});
    helm_.clearCalls();
    std::vector<std::string> args{"setup"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The file is passed by its bare name, which resolves because the program runs with home_ as
    // its working directory. Rows without file text get no --file at all.
    if (!c.valuesFile.empty()) {
      WriteFileText(home_.file("cluster.yaml"), c.valuesFile);
      args.push_back("--file");
      args.push_back("cluster.yaml");
    }
    // The server's list of requested paths keeps growing from row to row, so the row is judged by
    // the difference: no new path for a local chart, exactly one for a download.
    size_t fetchedBefore = repo_.paths().size();
    auto r = cli(args, c.env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Standard output carries a lone newline; the messages for the user are all on standard error.
    EXPECT_EQ(r.out, "\n");

    auto installs = callsOf("install");
    // Asserted before installs[0] is read. A failed ASSERT leaves the whole test, so the later
    // rows do not run after it.
    ASSERT_EQ(installs.size(), 1u);
    auto argv = installs[0]["argv"].get<std::vector<std::string>>();
    // Nine fixed arguments, then the release name at index 9 and the chart at index 10. The count
    // is asserted first so that both indexes exist.
    ASSERT_EQ(argv.size(), 11u) << installs[0].dump();
    const std::string id = argv[9];
    EXPECT_TRUE(std::regex_match(id, std::regex(c.idPattern))) << id;
    // The order matters at the end: "--" closes the options, so the name and chart after it are
    // taken as positional arguments even if they begin with a dash. "--values -" makes helm read
    // the values from standard input, so they need no file of their own.
    EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 9),
              (std::vector<std::string>{"install", "--namespace", "vorlane", "--devel", "--values",
                                        "-", "--output", "json", "--"}));
    auto values = valuesOf(installs[0]);
    // The generated id must be the same in both places, as the release name and inside the values;
    // an id made twice would differ in its uuid.
    EXPECT_EQ(values["clusterId"], id);
    EXPECT_EQ(values["version"], c.expectedVersionValue);
    if (c.valuesFile.find("replicas") != std::string::npos) {
      EXPECT_EQ(values["replicas"], 2);
    }

    // A local chart must cause no request at all, and helm is handed the directory itself. For a
    // download the path is built from the row's version, for example
    // /vorlane/helm/vorlane/vorlane-0.21.4.tgz.
    auto fetched = repo_.paths();
    if (c.chartVersion.empty()) {
      EXPECT_EQ(fetched.size(), fetchedBefore);
      EXPECT_TRUE(argv[10].ends_with("charts/vorlane")) << argv[10];
    } else {
      ASSERT_EQ(fetched.size(), fetchedBefore + 1);
      EXPECT_EQ(fetched.back(), "/vorlane/helm/vorlane/vorlane-" + c.chartVersion + ".tgz");
    }
    // Shows that helm installed the intended chart, whatever its path was: the release's metadata
    // carries the downloaded version, or cmd::kVersion for the local chart.
    EXPECT_EQ(helm_.state()["releases"][0]["chart"]["metadata"]["version"],
              c.chartVersion.empty() ? cmd::kVersion : c.chartVersion);

    auto err = lines(r.err);
    auto expected = setupLines(id);
    // The line about the chart comes before the six, so standard error holds seven lines in all.
    // The full comparison also catches stray warnings.
    expected.insert(expected.begin(), "info Successfully installed chart: (" + id + ")");
    EXPECT_EQ(err, expected);
    expectNoTempFiles();
  }
}

// Both argument lists hold input that would make a normal setup fail, a values file that does not
// exist and a --set item without "=". Success here shows that the defaults are printed without
// looking at either. The first list downloads the chart, the second reads it from a directory.
TEST_F(ClusterSetup, GetDefaultsPrintsTheChartsValuesAndInstallsNothing) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"setup", "--get-defaults", "--file", "no-such-file.yaml"},
           {"setup", "--get-defaults", "-c", chartDir_, "--set", "broken"}}) {
    auto r = cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kPlatformChartValues) + "\n");
    EXPECT_TRUE(callsOf("install").empty());
  }
  // The same result through the environment, with GET_DEFAULT and LOCAL_CHART_DIR in place of the
  // flags. The calls were not cleared since the start, so the check after it covers the three runs
  // together.
  auto viaEnv = cli({"setup"}, {{"GET_DEFAULT", "true"}, {"LOCAL_CHART_DIR", chartDir_}});
  EXPECT_EQ(viaEnv.out, std::string(kPlatformChartValues) + "\n");
  EXPECT_TRUE(callsOf("install").empty());
  expectNoTempFiles();
}

// Each row must fail with its own message, print nothing on standard output and leave no temporary
// file behind.
TEST_F(ClusterSetup, FailsBeforeInstallingWhenTheInputIsWrong) {
  WriteFileText(home_.file("numeric.yaml"), "clusterId: 12\n");
  WriteFileText(home_.file("listed.yaml"), "clusterId: [a]\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string message;
  };
  // The shared tail of the --set messages; each row puts in front of it the parts of the item that
  // was refused.
  const std::string setShape =
      " provided for flag --set, it should be in format foo1=bar1,foo2=bar2";
  // The brackets show the refused item split at "=". "a=1," splits at the comma into "a=1" and an
  // empty item, hence ([]); "x" gives one part; "a=b=c" gives three, printed as [a b c]. In
  // "ok=1,bad" the first item passes and the second is the one reported.
  const Case cases[] = {
      {"numeric clusterId",
       {"-f", "numeric.yaml"},
       {},
       "clusterId should be of type string got (int)"},
      {"list clusterId",
       {"-f", "listed.yaml"},
       {},
       "clusterId should be of type string got (list)"},
      {"empty --set item", {"--set", "a=1,"}, {}, "invalid value ([])" + setShape},
      {"--set item without =", {"--set", "x"}, {}, "invalid value ([x])" + setShape},
      {"--set item with two =", {"--set", "a=b=c"}, {}, "invalid value ([a b c])" + setShape},
      {"SET is checked too", {}, {{"SET", "ok=1,bad"}}, "invalid value ([bad])" + setShape},
      {"missing values file", {"-f", "none.yaml"}, {}, "open none.yaml: No such file or directory"},
      {"missing local chart",
       {"-c", "no-chart-dir"},
       {},
       "stat no-chart-dir: No such file or directory"},
      {"chart download answered 404",
       {"--version", "0.0.1"},
       {},
       "received invalid status code (404 Not Found)"},
      {"values URL answered 404",
       {"-f", "<repo>/none.yaml"},
       {},
       "received invalid status code (404 Not Found)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    helm_.clearCalls();
    std::vector<std::string> args{"setup"};
    // "<repo>" is a placeholder for the address of the running chart server, put in here. The
    // other arguments go through unchanged.
    for (auto a : c.args) args.push_back(a == "<repo>/none.yaml" ? repo_.url() + "/none.yaml" : a);
    auto r = cli(args, c.env);
    expectFailed(r, c.message);
    EXPECT_EQ(r.out, "");
    // Stricter than looking for "install": helm must not have been started for anything, so wrong
    // input is found before the cluster is touched.
    EXPECT_TRUE(helm_.calls().empty()) << helm_.calls().size();
    expectNoTempFiles();
  }
}

// Unlike the test above, the input gets as far as helm here and the failure comes from there. The
// last part checks which environment helm sees.
TEST_F(ClusterSetup, HelmsOwnFailuresAndEnvironmentReachTheUser) {
  // helm's message comes back without its "Error: " prefix, all its lines,
  // and a name that starts with "-" reaches helm as a name.
  const std::string invalidName =
      "INSTALLATION FAILED: release name \"-x-<uuid>\": invalid release name, must match regex "
      "^[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*$ and the length must "
      "not be longer than 53";
  // HELM_STANDIN_FAIL holds the subcommand, "=", and the text it fails with. In the second row the
  // inner line break and tab must survive, while the two line feeds at the end are not part of the
  // expected message.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string message;
  } cases[] = {
      {"one line",
       {},
       {{"HELM_STANDIN_FAIL", "install=INSTALLATION FAILED: quota exceeded"}},
       "INSTALLATION FAILED: quota exceeded"},
      {"the reason on the lines below",
       {},
       {{"HELM_STANDIN_FAIL",
         "install=INSTALLATION FAILED: 1 error occurred:\n\t* ConfigMap \"x\" is invalid: data: "
         "Invalid value: \"a b\"\n\n"}},
       "INSTALLATION FAILED: 1 error occurred:\n\t* ConfigMap \"x\" is invalid: data: Invalid "
       "value: \"a b\""},
      // The id gets a suffix ("-x-<uuid>").
      {"a cluster id that looks like a flag", {"--set", "clusterId=-x"}, {}, invalidName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    helm_.clearCalls();
    std::vector<std::string> args{"setup", "-c", chartDir_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = cli(args, c.env);
    // The uuid differs on each run, so it is replaced in the captured text before the comparison
    // with the fixed message.
    r.err = std::regex_replace(r.err, std::regex(kUUID), "<uuid>");
    expectFailed(r, c.message);
    // One install call shows that the program did hand the work to helm and did not retry after
    // the failure.
    ASSERT_EQ(callsOf("install").size(), 1u);
    valuesOf(callsOf("install")[0]);
    expectNoTempFiles();
  }

  helm_.clearCalls();
  auto driver = cli({"setup", "-c", chartDir_}, {{"HELM_DRIVER", "bogus"}});
  expectFailed(driver, "unknown driver \"bogus\"");

  // The platform namespace is never created by the install.
  helm_.setState({{"namespaces", {"default"}}, {"releases", json::array()}});
  // Only "default" exists in the state set above, so the install has to fail and the failure has
  // to reach the user.
  auto noNamespace = cli({"setup", "-c", chartDir_});
  expectFailed(noNamespace,
               "INSTALLATION FAILED: create: failed to create: namespaces \"vorlane\" not found");

  // Puts the namespace back for the successful run and clears the calls, so that the first install
  // recorded is the one made next.
  helm_.setState({{"namespaces", {"default", "vorlane"}}, {"releases", json::array()}});
  helm_.clearCalls();
  auto ok = cli({"setup", "-c", chartDir_}, {{"HELM_NAMESPACE", "elsewhere"},
                                             {"KUBECONFIG", home_.file("kube.yaml")},
                                             {"HELM_KUBECONTEXT", "ctx"},
                                             {"HELM_DRIVER", "configmap"}});
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  // The four variables reach helm unchanged and nothing else is recorded beside them.
  // HELM_NAMESPACE may say "elsewhere" because the install names its namespace as an argument.
  EXPECT_EQ(callsOf("install")[0]["env"], (json{{"HELM_NAMESPACE", "elsewhere"},
                                                {"KUBECONFIG", home_.file("kube.yaml")},
                                                {"HELM_KUBECONTEXT", "ctx"},
                                                {"HELM_DRIVER", "configmap"}}));
}

TEST_F(ClusterSetup, DebugLevelRunsHelmWithDebugAndStampsItsLines) {
  auto r = cli({"setup", "-c", chartDir_, "--log-level", "debug"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto argv = callsOf("install").at(0)["argv"].get<std::vector<std::string>>();
  // "--debug" must stand directly before "--"; after it, helm would read the flag as a positional
  // argument.
  EXPECT_EQ(std::find(argv.begin(), argv.end(), "--debug") + 1,
            std::find(argv.begin(), argv.end(), "--"));
  // A line counts only if all of it matches: date, time, source position, "[debug]" and the
  // message. One such line is enough, since other debug output may surround it.
  std::regex stamped(
      R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d install\.go:214: \[debug\] Original chart version: "")");
  bool found = false;
  for (const auto& l : lines(r.err)) found = found || std::regex_match(l, stamped);
  EXPECT_TRUE(found) << r.err;
}

TEST_F(ClusterSetup, MissingHelmIsOneClearLine) {
  // Two ways for helm to be missing: a configured path where there is no program, and an empty
  // VORLANE_HELM with a PATH that does not lead to one.
  for (const auto& env : std::vector<std::map<std::string, std::string>>{
           {{"VORLANE_HELM", home_.file("no-helm")}},
           {{"VORLANE_HELM", ""}, {"PATH", home_.file("empty-bin")}}}) {
    auto r = cli({"setup", "-c", chartDir_}, env);
    EXPECT_EQ(r.exitCode, 255);
    // An empty VORLANE_HELM counts as not set, so the message names plain "helm"; otherwise it
    // names the configured path.
    std::string program = env.at("VORLANE_HELM").empty() ? "helm" : env.at("VORLANE_HELM");
    EXPECT_EQ(
        r.err,
        "Error: helm 3 is needed but \"" + program +
            "\" was not found; install helm 3 or set VORLANE_HELM to the path of its program\n");
  }
}

using ClusterUpdate = ClusterCli;

// Walks through update in order: no cluster, a refusal, an accepted upgrade, and a release without
// an id. The steps build on the state left by the ones before them.
TEST_F(ClusterUpdate, AsksThenUpgradesTheFirstClusterKeepingItsId) {
  // With nothing to upgrade, update ends with exit code 0 and a hint, and does not ask its
  // question.
  auto none = cli({"update", "-c", chartDir_});
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.err,
            "info Vorlane cluster not found, setup a new cluster using the setup command\n");

  // Seeded first, so this is the release that update picks. Its version and replicas are there to
  // show later that old values are not carried over.
  seedRelease("vorlane-first", "vorlane",
              R"({"clusterId":"vorlane-first","version":")" + std::string(cmd::kVersion) +
                  R"(","replicas":1})");
  seedRelease("vorlane-second", "vorlane", R"({"clusterId":"vorlane-second"})");
  const std::string question =
      "Vorlane cluster with id (vorlane-first) will be upgraded, Do you want to continue";

  // Declining is a normal end with exit code 0, and helm is not asked to upgrade.
  auto no = cli({"update", "-c", chartDir_}, {}, "n\n");
  EXPECT_EQ(no.exitCode, 0);
  EXPECT_EQ(no.out, "");
  EXPECT_NE(no.err.find(question), std::string::npos) << no.err;
  EXPECT_TRUE(callsOf("upgrade").empty());

  WriteFileText(home_.file("new.yaml"), "clusterId: other\nreplicas: 3\n");
  auto yes =
      cli({"update", "-f", "new.yaml", "--version", "0.21.4"}, {{"SET", "tier=gold"}}, "y\n");
  ASSERT_EQ(yes.exitCode, 0) << yes.err;
  EXPECT_EQ(yes.out, "\n");
  // Searched for rather than compared whole, because standard error also holds the question.
  EXPECT_NE(yes.err.find(
                "info Successfully upgraded chart: (vorlane-first)\n"
                "info Vorlane (cluster id: \"vorlane-first\") has been successfully upgraded! 👍\n"),
            std::string::npos)
      << yes.err;
  auto upgrades = callsOf("upgrade");
  // The calls were not cleared since the start of the test, so one upgrade in total also confirms
  // that the earlier runs made none.
  ASSERT_EQ(upgrades.size(), 1u);
  auto argv = upgrades[0]["argv"].get<std::vector<std::string>>();
  ASSERT_EQ(argv.size(), 10u);
  EXPECT_EQ(argv[8], "vorlane-first");
  EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 8),
            (std::vector<std::string>{"upgrade", "--namespace", "vorlane", "--values", "-",
                                      "--output", "json", "--"}));
  // Only the new values, the old id, and no "version" added.
  EXPECT_EQ(valuesOf(upgrades[0]),
            (json{{"clusterId", "vorlane-first"}, {"replicas", 3}, {"tier", "gold"}}));
  EXPECT_EQ(repo_.paths().back(), "/vorlane/helm/vorlane/vorlane-0.21.4.tgz");
  expectNoTempFiles();

  // A release installed without an id upgrades with a null one.
  helm_.setState({{"namespaces", {"default", "vorlane"}}, {"releases", json::array()}});
  seedRelease("plain", "vorlane");
  // Needed so that the first upgrade found below belongs to this run and not to the one before.
  helm_.clearCalls();
  auto plain = cli({"update", "-c", chartDir_}, {}, "y\n");
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(valuesOf(callsOf("upgrade").at(0)), (json{{"clusterId", nullptr}}));
}

TEST_F(ClusterUpdate, YesAnswersTheQuestionAndWithoutItAScriptIsToldOfIt) {
  seedRelease("vorlane-first", "vorlane", R"({"clusterId":"vorlane-first"})");
  const std::string question =
      "Vorlane cluster with id (vorlane-first) will be upgraded, Do you want to continue";
  // No input is given, so the question meets the end of input. That is an error with exit code
  // 255, not a silent no: the message repeats the question and names the flag that answers it.
  auto unanswered = cli({"update", "-c", chartDir_});
  EXPECT_EQ(unanswered.exitCode, 255);
  EXPECT_NE(unanswered.err.find("Error: no answer to \"" + question +
                                "\": the input is not a terminal and has ended; answer it "
                                "with --yes\n"),
            std::string::npos)
      << unanswered.err;
  EXPECT_TRUE(callsOf("upgrade").empty());

  for (const char* yes : {"--yes", "-y"}) {
    helm_.clearCalls();
    auto r = cli({"update", "-c", chartDir_, yes});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With the flag the question is not even printed, only skipped over with a yes.
    EXPECT_EQ(r.err.find(question), std::string::npos) << r.err;
    EXPECT_EQ(callsOf("upgrade").size(), 1u) << yes;
  }
}

}  // namespace
}  // namespace vorlane::testing
