#include "cmd/modules/addons/database_completion.h"

#include "cmd/utils/docker.h"
#include "cmd/utils/log.h"

namespace vorlane::modules::addons {

cli::Completions databaseNameAutoCompleteFun(cli::Command&, const std::vector<std::string>& args,
                                             const std::string&) {
  if (!args.empty()) return {};
  auto client = utils::NewDockerClient();
  if (!client) {
    utils::LogDebug("Unable to initialize docker client ", {{"error", client.error().message}});
    return {};
  }
  // `remove database` has no --cluster-name: the databases of the cluster
  // that start and stop use when none is given.
  auto containers = utils::GetContainers(**client, "default", "db");
  if (!containers) {
    utils::LogDebug("Unable to list database containers ", {{"error", containers.error().message}});
    return {};
  }
  cli::Completions out;
  for (const auto& c : *containers)
    if (auto name = c.labels.find("name"); name != c.labels.end())
      out.values.push_back(name->second);
  return out;
}

}  // namespace vorlane::modules::addons
