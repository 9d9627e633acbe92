#include "cmd/modules/operations/local_cluster.h"
#include "cmd/utils/docker.h"
#include "cmd/utils/hosts_file.h"
#include "cmd/utils/log.h"
#include "cmd/utils/paths.h"

namespace vorlane::modules::operations {

using utils::LogError;

namespace {

std::string label(const docker::ContainerDetails& c, const std::string& key) {
  auto it = c.labels.find(key);
  return it == c.labels.end() ? "" : it->second;
}

std::string addressOn(const docker::ContainerDetails& c, const std::string& network) {
  auto it = c.networks.find(network);
  return it == c.networks.end() ? "" : it->second;
}

// Points the name at the address, dropping it from wherever it was before.
void point(hosts::Hosts& hosts, const std::string& name, const std::string& address) {
  // A container without an address on the network gets no entry rather than
  // an entry without an address.
  if (address.empty())
    hosts.Remove(name);
  else
    hosts.Assign(address, name);
}

// One start stage's context: the engine, the cluster's network and hosts file.
struct Stage {
  docker::Client& client;
  const std::string& network;
  hosts::Hosts& hosts;

  Result<std::vector<docker::Container>> list(const std::string& app) {
    auto listed = client.ListContainers(
        {.all = true, .filters = {{"network", {network}}, {"label", {"app=" + app}}}});
    if (!listed) return Fail(LogError("Unable to list vorlane core containers", listed.error()));
    return listed;
  }
  Status start(const std::string& id) {
    if (auto s = client.StartContainer(id); !s)
      return Fail(LogError("Unable to start container (" + id + ")", s.error()));
    return Ok();
  }
  Result<docker::ContainerDetails> inspect(const std::string& id) {
    auto d = client.InspectContainer(id);
    if (!d) return Fail(LogError("Unable to inspect container (" + id + ")", d.error()));
    return d;
  }
  Result<docker::ContainerDetails> startAndInspect(const std::string& id) {
    VORLANE_TRY(start(id));
    return inspect(id);
  }
};

Status save(const utils::HostsFile& file, const char* stage) {
  if (auto s = file.Save(); !s)
    return Fail(
        LogError(std::string("Could not save hosts file after updating ") + stage, s.error()));
  return Ok();
}

}  // namespace

Status DockerStart(const std::string& clusterName) {
  auto client = utils::NewDockerClient();
  if (!client) return Fail(LogError("Unable to initialize docker client", client.error()));
  auto path = utils::GetVorlaneHostsFilePath(clusterName);
  auto file = path ? utils::HostsFile::Open(*path) : Result<utils::HostsFile>(Fail(path.error()));
  if (!file) return Fail(LogError("Unable to open hosts file", file.error()));
  hosts::Hosts& hosts = file->Edit();
  const std::string network = utils::ClusterNetwork(clusterName);
  Stage stage{**client, network, hosts};

  VORLANE_TRY_ASSIGN(auto addons, stage.list("addon"));
  for (const auto& c : addons) {
    VORLANE_TRY_ASSIGN(auto d, stage.startAndInspect(c.id));
    point(hosts, label(d, "name") + "." + label(d, "service") + ".svc.cluster.local",
          addressOn(d, network));
  }
  VORLANE_TRY(save(*file, "add on containers"));

  VORLANE_TRY_ASSIGN(auto core, stage.list("vorlane"));
  std::string runner;
  for (const auto& c : core) {
    VORLANE_TRY_ASSIGN(auto d, stage.startAndInspect(c.id));
    std::string service = label(d, "service");
    if (service == "runner") runner = addressOn(d, network);
    point(hosts, service + ".vorlane.svc.cluster.local", addressOn(d, network));
  }
  if (runner.empty())
    return Fail(
        LogError("Unable to set ip address of runner. Did you run vorlane-cli setup once?"));
  VORLANE_TRY(save(*file, "vorlane containers"));

  auto services = utils::GetContainers(**client, clusterName, "service");
  if (!services) {
    LogError("Unable to list containers - " + services.error().message, services.error());
    return Fail(services.error());
  }
  std::vector<std::string> deferred;
  for (const auto& c : *services) {
    VORLANE_TRY_ASSIGN(auto d, stage.inspect(c.id));
    // Without a network of its own it shares another container's, which
    // must run first.
    if (d.networks.empty()) {
      deferred.push_back(c.id);
      continue;
    }
    VORLANE_TRY_ASSIGN(d, stage.startAndInspect(c.id));
    std::string service = label(d, "service"), project = label(d, "project");
    point(hosts, service + "." + project + ".svc.cluster.local", runner);
    point(hosts, service + "." + project + "-" + label(d, "version") + ".svc.cluster.local",
          addressOn(d, network));
  }
  for (const auto& id : deferred) VORLANE_TRY(stage.start(id));
  return save(*file, "services containers");
}

}  // namespace vorlane::modules::operations
