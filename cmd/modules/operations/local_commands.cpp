#include "cmd/modules/operations/local_cluster.h"
#include "cmd/modules/operations/operations.h"
#include "cmd/utils/docker.h"
#include "cmd/utils/flags.h"
#include "cmd/utils/log.h"

namespace vorlane::modules::operations {

namespace {

constexpr utils::FlagRow<LocalClusterOptions> kFlags[] = {
    {utils::Bind<&LocalClusterOptions::clusterName>,
     {.name = "cluster-name",
      .def = "default",
      .help = "The name of vorlane cluster",
      .env = "CLUSTER_NAME"}},
};

std::unique_ptr<cli::Command> localCommand(const char* use, const char* shortHelp,
                                           cli::RunFunc run) {
  auto cmd = std::make_unique<cli::Command>(use);
  cmd->Short(shortHelp);
  utils::DeclareFlags(*cmd, kFlags);
  if (auto registered = cmd->RegisterFlagCompletion("cluster-name", clusterNameAutoCompleteFun);
      !registered)
    utils::LogDebug("Unable to register completion for flag ('cluster-name')",
                    {{"error", registered.error().message}});
  cmd->Run(std::move(run));
  return cmd;
}

// Positional arguments are ignored.
Status actionStart(cli::Command&, const std::vector<std::string>&) {
  return DockerStart(LocalClusterOptionsFromRegistry().clusterName);
}

Status actionStop(cli::Command&, const std::vector<std::string>&) {
  return DockerStop(LocalClusterOptionsFromRegistry().clusterName);
}

}  // namespace

LocalClusterOptions LocalClusterOptionsFromRegistry() {
  LocalClusterOptions o;
  utils::FillOptions(o, kFlags);
  return o;
}

std::unique_ptr<cli::Command> StartCommand() {
  return localCommand("start", "Resumes the vorlane docker environment", actionStart);
}

std::unique_ptr<cli::Command> StopCommand() {
  return localCommand("stop", "Stops the vorlane docker environment", actionStop);
}

cli::Completions clusterNameAutoCompleteFun(cli::Command&, const std::vector<std::string>&,
                                            const std::string&) {
  auto client = utils::NewDockerClient();
  if (!client) {
    utils::LogDebug("Unable to initialize docker client ", {{"error", client.error().message}});
    // Completion has no way to show an error, so failures go to the debug log and the user gets no
    // suggestions.
    return {};
  }
  auto gateways = (*client)->ListContainers(
      {.filters = {{"name", {"vorlane"}}, {"label", {"service=gateway"}}}});
  if (!gateways) {
    utils::LogDebug("Unable to list vorlane containers ", {{"error", gateways.error().message}});
    return {};
  }
  cli::Completions out;
  // A gateway counts only when its name tail has exactly two parts, the first being the cluster
  // name; other tails are skipped.
  for (const auto& c : *gateways)
    if (auto tail = utils::NameTail(c); tail && tail->size() == 2)
      out.values.push_back(tail->front());
  return out;
}

}  // namespace vorlane::modules::operations
