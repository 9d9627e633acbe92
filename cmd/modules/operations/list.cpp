#include <cstdio>

#include "cmd/modules/operations/cluster.h"
#include "cmd/utils/helm/helm.h"
#include "cmd/utils/log.h"
#include "cmd/utils/output.h"
#include "lib/table/table.h"
#include "lib/yaml/yaml.h"

namespace vorlane::modules::operations {

namespace {

const std::vector<std::string> kListOutputs = {"yaml", "json"};

Status actionList(cli::Command&, const std::vector<std::string>&) {
  VORLANE_TRY_ASSIGN(auto output, utils::OutputFromRegistry(kListOutputs));
  return List(output);
}

Status actionInspect(cli::Command&, const std::vector<std::string>& args) {
  // Only a single argument names the cluster; otherwise the first one listed.
  return Inspect(args.size() == 1 ? args[0] : "");
}

}  // namespace

Status writeStdout(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    return Fail("unable to write to standard output");
  return Ok();
}

Status List(utils::Output output) {
  VORLANE_TRY_ASSIGN(auto releases, utils::HelmList(kClusterNamespace, true));
  if (output != utils::Output::Default) {
    nlohmann::json records = nlohmann::json::array();
    for (const auto& r : releases)
      records.push_back({{"id", r.name},
                         {"namespace", r.ns},
                         {"updated", r.updated},
                         {"status", r.status},
                         {"chart", r.chart.name},
                         {"appVersion", r.chart.appVersion}});
    return output == utils::Output::Json ? utils::WriteJson(records) : utils::WriteYaml(records);
  }
  table::Table t({"CLUSTER ID", "NAMESPACE", "UPDATED", "STATUS", "CHART", "APP VERSION"});
  for (const auto& r : releases)
    t.Append({r.name, r.ns, r.updated, r.status, r.chart.name, r.chart.appVersion});
  return writeStdout(t.RenderBordered({"|", ""}));
}

Status Inspect(const std::string& clusterId) {
  std::string id = clusterId;
  std::string ns;
  auto listed = utils::HelmList(kClusterNamespace);
  // A named cluster needs the list only for its namespace: when the list
  // fails (the user may not read every namespace) helm's own one is asked.
  if (!listed && id.empty()) return Fail(listed.error());
  std::vector<utils::HelmRelease> releases;
  if (listed) releases = std::move(*listed);
  if (id.empty()) {
    if (releases.empty()) {
      utils::LogInfo(kClusterNotFound);
      return Ok();
    }
    id = releases.front().name;
  }
  // A cluster is looked up in its own namespace; an id that is not listed is
  // left to helm's namespace, and to helm's own error.
  for (const auto& r : releases) {
    if (r.name == id) {
      ns = r.ns;
      break;
    }
  }
  VORLANE_TRY_ASSIGN(auto release, utils::HelmGet(id, ns));
  return writeStdout(yaml::Emit(release.config) + "\n");
}

std::unique_ptr<cli::Command> ListCommand() {
  auto cmd = std::make_unique<cli::Command>("list");
  cmd->Short("List vorlane clusters");
  cmd->Run(actionList);
  utils::DeclareOutputFlag(*cmd, kListOutputs);
  return cmd;
}

std::unique_ptr<cli::Command> InspectCommand() {
  auto cmd = std::make_unique<cli::Command>("inspect");
  cmd->Short("View applied config file for vorlane cluster");
  cmd->Run(actionInspect);
  return cmd;
}

}  // namespace vorlane::modules::operations
