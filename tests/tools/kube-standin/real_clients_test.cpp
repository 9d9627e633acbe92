// The Kubernetes API stand-in driven by the real kubectl and helm: what they
// print is what a real server would have them print.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/real_kube_tools.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// Parsing runs with exceptions off, so output that is not JSON becomes a recorded failure showing
// stdout and stderr rather than a throw. The failure does not stop the caller, which gets a
// discarded value back. The exit code is not looked at here.
json parsed(const ProcResult& r) {
  auto j = json::parse(r.out, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << r.out << r.err;
  return j;
}

// A chart under dir/name with these templates (file name -> text).
std::string makeChart(const std::string& dir, const std::string& name,
                      const std::map<std::string, std::string>& templates,
                      const std::string& values = "greeting: hello\n") {
  // The chart directory is named after the chart, and its path is what helm is given to install.
  std::string root = dir + "/" + name;
  // Creates the chart root along with templates/, so this has to come before the three kinds of
  // file are written.
  std::filesystem::create_directories(root + "/templates");
  // The install test reads these fields back: name and version join into "config-0.1.0", and
  // appVersion comes out as "1.2". The quotes keep it a YAML string, not a number.
  WriteFileText(root + "/Chart.yaml",
                "apiVersion: v2\nname: " + name + "\nversion: 0.1.0\nappVersion: \"1.2\"\n");
  // These are the chart's defaults, which --set overrides: "hello" here gives way to "hi" at
  // install and "yo" at upgrade.
  WriteFileText(root + "/values.yaml", values);
  for (const auto& [file, text] : templates) WriteFileText(root + "/templates/" + file, text);
  return root;
}

// Two objects named after the release, so release cfg yields cfg-config and cfg-secret. The extra
// line is rendered only when .Values.extra is set, which lets the test see an upgrade change the
// ConfigMap's data. The "{{-" trims the newline before it, so leaving extra out adds no blank
// line.
const char* kConfigTemplates =
    "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: {{ .Release.Name }}-config\n"
    "data:\n  greeting: {{ .Values.greeting | quote }}\n"
    "{{- if .Values.extra }}\n  extra: \"yes\"\n{{- end }}\n"
    "---\napiVersion: v1\nkind: Secret\nmetadata:\n  name: {{ .Release.Name }}-secret\n"
    "stringData:\n  password: s3cret\n";

// For release db this makes Service db, StatefulSet db and Deployment db-web. The StatefulSet
// gives no replica count and is expected to default to 1, the Deployment asks for 2, so the
// install test looks for 3 running pods. Each selector has to match the labels of its own pod
// template.
const char* kWorkloadTemplates =
    "apiVersion: v1\nkind: Service\nmetadata:\n  name: {{ .Release.Name }}\nspec:\n"
    "  selector: {app: {{ .Release.Name }}}\n  ports: [{port: 5432}]\n"
    "---\napiVersion: apps/v1\nkind: StatefulSet\nmetadata:\n  name: {{ .Release.Name }}\n"
    "spec:\n  serviceName: {{ .Release.Name }}\n  selector:\n    matchLabels: {app: {{ "
    ".Release.Name }}}\n  template:\n    metadata:\n      labels: {app: {{ .Release.Name }}}\n"
    "    spec:\n      containers: [{name: db, image: postgres}]\n"
    "---\napiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: {{ .Release.Name }}-web\n"
    "spec:\n  replicas: 2\n  selector:\n    matchLabels: {app: web}\n  template:\n"
    "    metadata:\n      labels: {app: web}\n    spec:\n      containers: [{name: web, image: "
    "nginx}]\n";

// The steps build on one another: namespace db holds the pod and the ConfigMaps, and the
// resourceVersion saved early on is the starting point of two later watches. Moving a step changes
// what those watches replay.
TEST(KubeStandinWithRealKubectl, CreatesListsWatchesAndDeletes) {
  RealKubeTools tools;
  VORLANE_REQUIRE_REAL_KUBE_TOOLS(tools);
  // For commands that should succeed. A non-zero exit is recorded with the arguments and output
  // but does not stop the test, and the result is handed back for closer checks. Commands meant to
  // fail call tools.kubectl directly.
  auto ok = [&](const std::vector<std::string>& args, const std::string& input = "") {
    auto r = tools.kubectl(args, input);
    EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(args) << "\n" << r.out << r.err;
    return r;
  };
  // kubectl itself reads the aggregated discovery; the legacy documents are there too.
  auto groups = parsed(ok({"get", "--raw", "/apis"}));
  EXPECT_EQ(groups["kind"], "APIGroupList");
  auto apps = parsed(ok({"get", "--raw", "/apis/apps/v1"}));
  EXPECT_EQ(apps["groupVersion"], "apps/v1");
  // dump() without an indent writes no spaces, so the text searched for has none after the colon
  // either.
  EXPECT_NE(apps.dump().find("\"name\":\"statefulsets\""), std::string::npos);
  EXPECT_EQ(ok({"create", "namespace", "db"}).out, "namespace/db created\n");
  auto ns = parsed(ok({"get", "namespace", "db", "-o", "json"}));
  EXPECT_EQ(ns["status"]["phase"], "Active");
  // The create command passes no labels, so this one has to be added by the server.
  EXPECT_EQ(ns["metadata"]["labels"]["kubernetes.io/metadata.name"], "db");
  EXPECT_FALSE(ns["metadata"].value("uid", "").empty());
  // Creating the same name twice must be refused. kubectl turns the server's reason and message
  // into this text, so both have to be right.
  auto again = tools.kubectl({"create", "namespace", "db"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.err, "Error from server (AlreadyExists): namespaces \"db\" already exists\n");

  // The adjacent raw strings join into one JSON document, passed to kubectl on stdin. The app=web
  // label is what the selectors below look for.
  const std::string pod =
      // Held Pending, so the test moves it on itself.
      R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-0","labels":{"app":"web"},)"
      R"("annotations":{"standin.vorlane.dev/never-ready":"true"}},)"
      R"("spec":{"containers":[{"name":"c","image":"busybox"}]}})";
  EXPECT_EQ(ok({"-n", "db", "create", "-f", "-"}, pod).out, "pod/web-0 created\n");
  // Listing over all namespaces with a label selector must find exactly this pod. The size is
  // asserted first because the next lines index item 0.
  auto pods = parsed(ok({"get", "pods", "-A", "-l", "app=web", "-o", "json"}));
  ASSERT_EQ(pods["items"].size(), 1u) << pods.dump();
  EXPECT_EQ(pods["items"][0]["status"]["phase"], "Pending");
  EXPECT_EQ(pods["items"][0]["metadata"]["namespace"], "db");
  // The pod carries app=web, so a notin selector on that value leaves nothing to print on stdout.
  EXPECT_EQ(ok({"get", "pods", "-n", "db", "-l", "app notin (web)", "-o", "name"}).out, "");
  // Taken after the pod was created and before it is patched. A watch from this version therefore
  // replays the patch and the delete, but not the creation.
  std::string since = pods["items"][0]["metadata"]["resourceVersion"];

  // kubectl wait lists by field selector, then watches from the list's version.
  ProcResult waited;
  // kubectl wait blocks until the condition holds, so it needs a thread of its own while the main
  // thread changes the pod. The thread writes waited, which must not be read before the join.
  std::thread waiter([&] {
    waited = tools.kubectl({"-n", "db", "wait", "--for=jsonpath={.status.phase}=Running",
                            "pod/web-0", "--timeout=10s"});
  });
  // Gives kubectl time to list the pod and open its watch, so that the change arrives as a watch
  // event. If the patch came first, the list would already show Running and the watch would go
  // untested.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Only the status subresource is patched. A merge patch changes the named field and leaves the
  // rest of the object as it was.
  ok({"-n", "db", "patch", "pod", "web-0", "--subresource=status", "--type=merge", "-p",
      R"({"status":{"phase":"Running"}})"});
  // The join makes waited readable here, and it also keeps the delete below from taking the pod
  // away while kubectl is still waiting for it.
  waiter.join();
  EXPECT_EQ(waited.exitCode, 0) << waited.err;
  EXPECT_EQ(waited.out, "pod/web-0 condition met\n");

  EXPECT_EQ(ok({"-n", "db", "delete", "pod", "web-0"}).out, "pod \"web-0\" deleted\n");
  // A watch from a version replays what came after it, then ends at its timeout.
  auto events =
      ok({"get", "--raw",
          "/api/v1/namespaces/db/pods?watch=1&timeoutSeconds=1&resourceVersion=" + since});
  // The raw watch output holds one JSON event per line. Only the types are collected, in the order
  // of arrival.
  std::vector<std::string> types;
  std::istringstream lines(events.out);
  for (std::string line; std::getline(lines, line);) types.push_back(json::parse(line)["type"]);
  // The status patch gives MODIFIED and the removal gives DELETED. An ADDED here would mean the
  // watch had gone back past the version it was given.
  EXPECT_EQ(types, (std::vector<std::string>{"MODIFIED", "DELETED"})) << events.out;

  // With compacted set, the saved version counts as too old to watch from, which is the case a
  // client must answer by listing again.
  tools.kube().script({{"auth", {{"token", "kube-token"}}}, {"compacted", true}});
  auto gone = ok({"get", "--raw", "/api/v1/namespaces/db/pods?watch=1&resourceVersion=" + since});
  // The refusal travels as an event inside the stream, so kubectl still exits with 0 and ok()
  // holds. Parsing the whole output at once also requires that the ERROR event is the only one.
  // The request sets no timeoutSeconds, so the server has to end the stream itself.
  auto expired = json::parse(gone.out);
  EXPECT_EQ(expired["type"], "ERROR");
  EXPECT_EQ(expired["object"]["code"], 410);

  // A list in pages of one: each page hands on where the next starts.
  for (const char* name : {"one", "two"}) ok({"-n", "db", "create", "configmap", name});
  auto first = parsed(ok({"get", "--raw", "/api/v1/namespaces/db/configmaps?limit=1"}));
  ASSERT_EQ(first["items"].size(), 1u);
  EXPECT_EQ(first["items"][0]["metadata"]["name"], "one");
  // Two ConfigMaps with a limit of 1 leave 2 - 1 = 1 for later pages.
  EXPECT_EQ(first["metadata"]["remainingItemCount"], 1);
  // The token from the first page goes back as it came. The limit is repeated, since it belongs to
  // the request.
  auto second = parsed(ok({"get", "--raw",
                           "/api/v1/namespaces/db/configmaps?limit=1&continue=" +
                               first["metadata"]["continue"].get<std::string>()}));
  ASSERT_EQ(second["items"].size(), 1u);
  EXPECT_EQ(second["items"][0]["metadata"]["name"], "two");
  // A missing continue member is how a client knows that it has reached the last page.
  EXPECT_FALSE(second["metadata"].contains("continue"));

  // A deleted namespace is Terminating for a while, then gone with its contents.
  tools.kube().script({{"auth", {{"token", "kube-token"}}}, {"terminatingMs", 1500}});
  // Without --wait=false kubectl would block until the namespace was gone, and the Terminating
  // phase could not be seen. The two commands that follow have to run within the 1500 ms set
  // above.
  EXPECT_EQ(ok({"delete", "namespace", "db", "--wait=false"}).out, "namespace \"db\" deleted\n");
  EXPECT_EQ(ok({"get", "namespace", "db", "-o", "jsonpath={.status.phase}"}).out, "Terminating");
  // New objects are refused while the namespace is on its way out. Only part of the message is
  // compared.
  auto refused = tools.kubectl({"-n", "db", "create", "configmap", "three"});
  EXPECT_NE(refused.err.find("because it is being terminated"), std::string::npos) << refused.err;
  // Blocks until the namespace is really gone. The 10 s limit leaves ample room over the 1.5 s the
  // removal takes.
  ok({"wait", "--for=delete", "namespace/db", "--timeout=10s"});
  auto missing = tools.kubectl({"get", "namespace", "db"});
  EXPECT_EQ(missing.err, "Error from server (NotFound): namespaces \"db\" not found\n");
  // ConfigMaps one and two were not deleted by name, so an empty list shows that they went with
  // their namespace.
  EXPECT_EQ(ok({"get", "configmaps", "-A", "-o", "name"}).out, "");
}

TEST(KubeStandinWithRealKubectl, AUserLimitedToANamespaceIsRefusedElsewhere) {
  RealKubeTools tools({"default", "db", "other"});
  VORLANE_REQUIRE_REAL_KUBE_TOOLS(tools);
  // Two tokens are known: kube-token, and jane-token, which stands for jane. Only jane has a users
  // entry, and it limits her to db.
  tools.kube().script({{"auth", {{"token", "kube-token"}, {"tokens", {{"jane-token", "jane"}}}}},
                       {"users", {{"jane", {{"namespaces", {"db"}}}}}},
                       {"namespaces", {"default", "db", "other"}}});
  // Puts jane's token in front of the given arguments, so the call is made as her.
  auto jane = [&](const std::vector<std::string>& args) {
    std::vector<std::string> full = {"--token", "jane-token"};
    full.insert(full.end(), args.begin(), args.end());
    return tools.kubectl(full);
  };
  EXPECT_EQ(jane({"-n", "db", "get", "configmaps"}).exitCode, 0);
  // Namespace other exists, so this refusal is about what jane may do and not about a missing
  // namespace.
  auto other = jane({"-n", "other", "get", "configmaps"});
  EXPECT_EQ(other.err,
            "Error from server (Forbidden): configmaps is forbidden: User \"jane\" cannot list "
            "resource \"configmaps\" in API group \"\" in the namespace \"other\"\n");
  // Namespaces are listed across the cluster, so access to db does not cover them. The message
  // ends in "at the cluster scope" instead of naming a namespace.
  auto all = jane({"get", "namespaces"});
  EXPECT_EQ(all.err,
            "Error from server (Forbidden): namespaces is forbidden: User \"jane\" cannot list "
            "resource \"namespaces\" in API group \"\" at the cluster scope\n");
  // An unknown token fails before permissions come into it, hence Unauthorized where jane got
  // Forbidden.
  auto nobody = tools.kubectl({"--token", "wrong", "get", "namespaces"});
  EXPECT_EQ(nobody.err, "error: You must be logged in to the server (Unauthorized)\n");
}

TEST(KubeStandinWithRealHelm, InstallsUpgradesListsAndUninstalls) {
  RealKubeTools tools;
  VORLANE_REQUIRE_REAL_KUBE_TOOLS(tools);
  // Both charts are written once and serve both passes of the loop.
  std::string config = makeChart(tools.dir(), "config", {{"all.yaml", kConfigTemplates}});
  std::string workload = makeChart(tools.dir(), "workload", {{"all.yaml", kWorkloadTemplates}});
  // Releases as Secrets (protobuf Secrets) and as ConfigMaps (protobuf ConfigMaps).
  for (const char* driver : {"secret", "configmap"}) {
    // Each pass reuses the same release names in the same namespace, so the second works only if
    // the first has uninstalled everything. The trace names the driver when a check fails.
    SCOPED_TRACE(driver);
    // Takes args by value so that the namespace can be appended without touching the caller's
    // list. HELM_DRIVER picks where helm keeps its release records.
    auto helm = [&](std::vector<std::string> args) {
      args.insert(args.end(), {"--namespace", "team"});
      return tools.helm(args, {{"HELM_DRIVER", driver}});
    };
    auto install = helm(
        {"install", "cfg", config, "--create-namespace", "--set", "greeting=hi", "-o", "json"});
    ASSERT_EQ(install.exitCode, 0) << install.err;
    EXPECT_EQ(parsed(install)["info"]["status"], "deployed");
    // --wait: the stand-in's controllers make the pods and report them ready.
    auto waited = helm({"install", "db", workload, "--wait", "--timeout", "20s"});
    ASSERT_EQ(waited.exitCode, 0) << waited.err;
    auto pods = parsed(tools.kubectl({"-n", "team", "get", "pods", "-o", "json"}));
    std::vector<std::string> running;
    for (const auto& p : pods["items"])
      if (p["status"]["phase"] == "Running") running.push_back(p["metadata"]["name"]);
    // One pod from the StatefulSet and two from the Deployment make 3.
    EXPECT_EQ(running.size(), 3u) << pods.dump();
    // StatefulSet pods are numbered from 0, so this name can be foretold. The Deployment's pods
    // are only counted.
    EXPECT_NE(std::find(running.begin(), running.end(), "db-0"), running.end());

    // Lists over all namespaces, so it bypasses the lambda, which would add --namespace. The
    // entries come sorted by name: cfg, then db.
    auto list = parsed(tools.helm({"list", "-A", "-o", "json"}, {{"HELM_DRIVER", driver}}));
    ASSERT_EQ(list.size(), 2u) << list.dump();
    EXPECT_EQ(list[0]["name"], "cfg");
    EXPECT_EQ(list[0]["namespace"], "team");
    EXPECT_EQ(list[0]["chart"], "config-0.1.0");
    EXPECT_EQ(list[0]["app_version"], "1.2");
    EXPECT_EQ(list[1]["name"], "db");
    // Without --all, helm shows only the values given by the user and leaves out the chart's
    // defaults. The nested braces build an object with one member, not an array.
    EXPECT_EQ(parsed(helm({"get", "values", "cfg", "-o", "json"})), json({{"greeting", "hi"}}));
    EXPECT_EQ(parsed(helm({"get", "metadata", "cfg", "-o", "json"}))["revision"], 1);

    auto cm = parsed(tools.kubectl({"-n", "team", "get", "configmap", "cfg-config", "-o", "json"}));
    // Comparing the whole data object also proves that extra was not rendered.
    EXPECT_EQ(cm["data"], json({{"greeting", "hi"}}));
    auto svc = parsed(tools.kubectl({"-n", "team", "get", "service", "db", "-o", "json"}));
    // The chart names no clusterIP, so the server has to assign one.
    EXPECT_FALSE(svc["spec"].value("clusterIP", "").empty());
    auto sts = parsed(tools.kubectl({"-n", "team", "get", "statefulset", "db", "-o", "json"}));
    EXPECT_EQ(sts["spec"]["replicas"], 1);

    // The comma separates two settings. With extra=true the conditional line in the template is
    // rendered as well.
    auto upgrade = helm({"upgrade", "cfg", config, "--set", "greeting=yo,extra=true"});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err;
    cm = parsed(tools.kubectl({"-n", "team", "get", "configmap", "cfg-config", "-o", "json"}));
    EXPECT_EQ(cm["data"], json({{"extra", "yes"}, {"greeting", "yo"}}));
    auto status = parsed(helm({"status", "cfg", "-o", "json"}));
    // The install was revision 1, so the upgrade makes 2.
    EXPECT_EQ(status["version"], 2);
    EXPECT_EQ(status["info"]["description"], "Upgrade complete");
    EXPECT_FALSE(status.contains("chart"));

    EXPECT_EQ(helm({"uninstall", "cfg"}).out, "release \"cfg\" uninstalled\n");
    EXPECT_EQ(helm({"uninstall", "db"}).out, "release \"db\" uninstalled\n");
    EXPECT_EQ(tools.helm({"list", "-A", "-o", "json"}, {{"HELM_DRIVER", driver}}).out, "[]\n");
    // In kubectl, "all" covers neither ConfigMaps nor Secrets, so they are named too. That takes
    // in helm's own release records, whichever driver stored them, and the workload's pods must be
    // gone as well.
    auto left =
        parsed(tools.kubectl({"-n", "team", "get", "all,configmaps,secrets", "-o", "json"}));
    EXPECT_EQ(left["items"], json::array()) << left.dump();
    auto missing = helm({"status", "cfg"});
    EXPECT_EQ(missing.err, "Error: release: not found\n");
  }
}

TEST(KubeStandinWithRealHelm, AnInvalidObjectFailsTheInstallWithTheServersReasons) {
  RealKubeTools tools;
  VORLANE_REQUIRE_REAL_KUBE_TOOLS(tools);
  // The space in "a key" breaks the rule for ConfigMap keys. The YAML itself is well formed, so
  // the refusal has to come from the server.
  std::string chart = makeChart(tools.dir(), "bad",
                                {{"cm.yaml",
                                  "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: "
                                  "bad-config\ndata:\n  \"a key\": x\n"}});
  auto r = tools.helm({"install", "bad", chart, "-n", "vorlane"});
  EXPECT_EQ(r.exitCode, 1);
  // The whole text is compared, down to the trailing newlines, because helm passes the server's
  // validation message on to the user.
  EXPECT_EQ(r.err,
            "Error: INSTALLATION FAILED: 1 error occurred:\n"
            "\t* ConfigMap \"bad-config\" is invalid: data[a key]: Invalid value: \"a key\": a "
            "valid config key must consist of alphanumeric characters, '-', '_' or '.' (e.g. "
            "'key.name',  or 'KEY_NAME',  or 'key-name', regex used for validation is "
            "'[-._a-zA-Z0-9]+')\n\n\n");
  // A failed install still leaves a release record behind, and --failed picks it out.
  auto list = parsed(tools.helm({"list", "-A", "--failed", "-o", "json"}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["status"], "failed");
}

}  // namespace
}  // namespace vorlane::testing
