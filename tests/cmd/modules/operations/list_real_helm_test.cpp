// list with the real helm against a scripted API server: a user who may not
// list every namespace, and a release whose chart has no metadata.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "lib/kube/base64.h"
#include "tests/support/process.h"
#include "tests/support/real_kube_tools.h"
#include "tests/support/scripted_server.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// A release as helm's secrets driver stores it (helm reads plain JSON as
// well as gzip).
json secretOf(const std::string& name, const std::string& ns, const json& chart) {
  json release = {{"name", name},
                  {"namespace", ns},
                  {"version", 1},
                  {"info", {{"status", "deployed"}, {"last_deployed", "2024-01-02T03:04:05Z"}}},
                  {"chart", chart},
                  {"config", {{"clusterId", name}}}};
  // The payload is encoded twice: helm's driver stores a release as base64 text, and a Secret's
  // data field is base64 again. With one layer only, helm could not decode the release.
  return {
      {"metadata",
       {{"name", "sh.helm.release.v1." + name + ".v1"},
        {"namespace", ns},
        {"labels", {{"owner", "helm"}, {"name", name}, {"status", "deployed"}, {"version", "1"}}}}},
      {"type", "helm.sh/release.v1"},
      {"data", {{"release", kube::EncodeBase64(kube::EncodeBase64(release.dump()))}}}};
}

std::string secretList(const std::vector<json>& items) {
  return json{{"kind", "SecretList"},
              {"apiVersion", "v1"},
              {"metadata", {{"resourceVersion", "1"}}},
              {"items", items}}
      .dump();
}

TEST(ListWithRealHelm, ARefusedClusterListFallsBackToTwoNamespacesAndMissingChartsAreEmpty) {
  auto helm = FindRealTool("helm");
  // Has to come before *helm is used below, since dereferencing an empty optional is undefined.
  VORLANE_REQUIRE_REAL_TOOLS_PRESENT(helm.has_value());
  const json chart = {
      {"metadata", {{"name", "vorlane"}, {"version", "0.21.5"}, {"appVersion", "2.0"}}}};
  // "bare" has an empty chart object, so helm finds no name or version for it. c1 and c3 sit in
  // different namespaces, so both fallback lists are needed to get all three rows.
  json c1 = secretOf("c1", "vorlane", chart), bare = secretOf("bare", "vorlane", json::object()),
       c3 = secretOf("c3", "vorlane-team", chart);
  ScriptedServer api;
  // helm asks for the server's version to see whether the cluster can be reached before it lists
  // anything.
  api.Reply("/version", 200, R"({"major":"1","minor":"31","gitVersion":"v1.31.0"})");
  // The refusal has the form of a Kubernetes Status object, which helm's client turns into its
  // "forbidden" error. The run must answer that with the two narrower lists instead of failing.
  api.Reply("/api/v1/secrets", 403,
            json{{"kind", "Status"},
                 {"apiVersion", "v1"},
                 {"metadata", json::object()},
                 {"status", "Failure"},
                 {"message",
                  "secrets is forbidden: User \"jane\" cannot list resource \"secrets\" in API "
                  "group \"\" at the cluster scope"},
                 {"reason", "Forbidden"},
                 {"details", {{"kind", "secrets"}}},
                 {"code", 403}}
                .dump());
  // The escaped selector is owner=helm, which helm uses to list releases. The longer ones below,
  // name=c1,owner=helm and its c3 counterpart, are for looking up a single release.
  const std::string owner = "?labelSelector=owner%3Dhelm";
  api.Reply("/api/v1/namespaces/vorlane/secrets" + owner, 200, secretList({c1, bare}));
  api.Reply("/api/v1/namespaces/vorlane-team/secrets" + owner, 200, secretList({c3}));
  api.Reply("/api/v1/namespaces/vorlane/secrets?labelSelector=name%3Dc1%2Cowner%3Dhelm", 200,
            secretList({c1}));
  api.Reply("/api/v1/namespaces/vorlane-team/secrets?labelSelector=name%3Dc3%2Cowner%3Dhelm", 200,
            secretList({c3}));

  TempDir home;
  // The context's namespace is vorlane-team, so the rows from vorlane can appear only if the
  // program names that namespace itself.
  WriteFileText(
      home.file("config"),
      "current-context: c\nclusters: [{name: c, cluster: {server: '" + api.url() +
          "'}}]\ncontexts: [{name: c, context: {cluster: c, namespace: vorlane-team}}]\n");
  ProcOptions o;
  o.env = {{"HOME", home.path()},
           {"TMPDIR", home.path()},
           {"KUBECONFIG", home.file("config")},
           {"VORLANE_HELM", *helm}};
  // helm reads the HELM_ variables on its own. A HELM_DRIVER from the caller's shell, for
  // instance, could make it look for releases somewhere other than in Secrets.
  o.unsetEnv = {"HELM_NAMESPACE", "HELM_KUBECONTEXT", "HELM_DRIVER",
                "LOG_LEVEL",      "HTTP_PROXY",       "http_proxy"};
  o.timeout = std::chrono::seconds(60);
  auto r = RunCli({"list", "-o", "json", "--log-level", "debug"}, o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto rows = json::parse(r.out);
  ASSERT_EQ(rows.size(), 3u) << r.out;
  // Finds a row by id, so the checks don't depend on order. An unknown id gives a null value,
  // whose fields compare unequal to the expected text, so a missing row fails the expectations
  // instead of crashing.
  auto row = [&](const std::string& id) {
    for (const auto& x : rows)
      if (x["id"] == id) return x;
    return json();
  };
  EXPECT_EQ(row("c1")["namespace"], "vorlane");
  EXPECT_EQ(row("c1")["chart"], "vorlane");
  EXPECT_EQ(row("c1")["appVersion"], "2.0");
  EXPECT_EQ(row("c3")["namespace"], "vorlane-team");
  // helm's MISSING chart: both cells empty.
  EXPECT_EQ(row("bare")["chart"], "");
  EXPECT_EQ(row("bare")["appVersion"], "");
  EXPECT_NE(r.err.find("Listing every namespace was refused; listing the namespaces vorlane and "
                       "vorlane-team instead"),
            std::string::npos)
      << r.err;

  // The table shows the same empty cells.
  auto table = RunCli({"list"}, o);
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_EQ(table.out.find("MISSING"), std::string::npos) << table.out;
}

}  // namespace
}  // namespace vorlane::testing
