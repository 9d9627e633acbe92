/*
 * Stops a local cluster's containers one at a time, in three groups: those GetContainers returns
 * for "service", then those labelled app=vorlane, then app=addon. The first failure ends the run
 * with an error, so containers further down the order are left as they were.
 */
#include "cmd/modules/operations/local_cluster.h"
#include "cmd/utils/docker.h"
#include "cmd/utils/log.h"

namespace vorlane::modules::operations {

using utils::LogError;

namespace {

Status stopAll(docker::Client& client, const std::vector<docker::Container>& containers) {
  for (const auto& c : containers)
    if (auto s = client.StopContainer(c.id); !s)
      return Fail(LogError("Unable to stop container (" + c.id + ")", s.error()));
  return Ok();
}

}  // namespace

Status DockerStop(const std::string& clusterName) {
  auto client = utils::NewDockerClient();
  if (!client) return Fail(LogError("Unable to initialize docker client", client.error()));
  auto services = utils::GetContainers(**client, clusterName, "service");
  if (!services) {
    LogError("Unable to list containers - " + services.error().message, services.error());
    return Fail(services.error());
  }
  VORLANE_TRY(stopAll(**client, *services));
  const std::string network = utils::ClusterNetwork(clusterName);
  for (const char* app : {"vorlane", "addon"}) {
    // Both filters must match, so an app=vorlane container on another cluster's network is not
    // touched. With all set, the listing also includes containers that are not running.
    auto listed = (*client)->ListContainers(
        {.all = true, .filters = {{"network", {network}}, {"label", {std::string("app=") + app}}}});
    if (!listed) return Fail(LogError("Unable to list vorlane core containers", listed.error()));
    VORLANE_TRY(stopAll(**client, *listed));
  }
  return Ok();
}

}  // namespace vorlane::modules::operations
