/*
 * Starts the containers of a local cluster again and rewrites its hosts file to match their
 * current addresses. Work runs in stages: add-ons, then the core containers, then the services,
 * with the entries of each stage collected and saved before the next begins. The core stage also
 * yields the runner's address, which the service stage needs for its names. Containers without a
 * network of their own are held back and started last.
 */
#include <iterator>
#include <vector>

#include "cmd/modules/operations/local_cluster.h"
#include "cmd/utils/docker.h"
#include "cmd/utils/hosts_file.h"
#include "cmd/utils/log.h"
#include "cmd/utils/paths.h"

namespace vorlane::modules::operations {

using utils::LogError;

namespace {

// A missing label reads as empty, which leaves an empty part in the host name built from it;
// checked() then judges that name.
std::string label(const docker::ContainerDetails& c, const std::string& key) {
  auto it = c.labels.find(key);
  return it == c.labels.end() ? "" : it->second;
}

// Empty means the container is not on this network or has no address there; save() turns that into
// removing the name.
std::string addressOn(const docker::ContainerDetails& c, const std::string& network) {
  auto it = c.networks.find(network);
  return it == c.networks.end() ? "" : it->second;
}

// A name to point at an address; no address drops the name.
struct Entry {
  std::string name, address;
};

// The container's entries, or none, with one warning, when a label or an
// address from the engine would not make a hosts line of its own.
std::vector<Entry> checked(const docker::ContainerDetails& c, std::vector<Entry> entries) {
  // One bad entry drops the container's whole set, so a service does not end up with one of its
  // two names. An empty address passes, since save() has a meaning for it.
  for (const Entry& e : entries) {
    const char* why = !hosts::IsHostName(e.name) ? "its labels do not make a valid host name"
                      : !e.address.empty() && !hosts::IsAddress(e.address)
                          ? "its address is not an IP address"
                          : nullptr;
    if (why != nullptr) {
      utils::LogInfo(std::string("Left a container out of the hosts file: ") + why,
                     {{"container", c.name.empty() ? c.id : c.name}});
      return {};
    }
  }
  return entries;
}

// Writes one stage's entries: a container without an address on the network
// gets no entry rather than an entry without an address.
Status save(const utils::HostsFile& file, std::vector<Entry>& entries, const char* stage) {
  auto s = file.Update([&](hosts::Hosts& hosts) {
    for (const Entry& e : entries) {
      if (e.address.empty())
        hosts.Remove(e.name);
      else
        hosts.Assign(e.address, e.name);
    }
  });
  // Emptied whether or not the write worked: the vector is reused, and the next stage must not
  // write these entries again.
  entries.clear();
  if (!s)
    return Fail(
        LogError(std::string("Could not save hosts file after updating ") + stage, s.error()));
  return Ok();
}

// One start stage's context: the engine and the cluster's network.
struct Stage {
  // Both members are references, so a Stage must not outlive the client and the network name it
  // was made from.
  docker::Client& client;
  const std::string& network;

  Result<std::vector<docker::Container>> list(const std::string& app) {
    // Stopped containers are wanted too, since they are the ones to start; hence all = true.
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

}  // namespace

Status DockerStart(const std::string& clusterName) {
  auto client = utils::NewDockerClient();
  if (!client) return Fail(LogError("Unable to initialize docker client", client.error()));
  auto path = utils::GetVorlaneHostsFilePath(clusterName);
  // A failure to find the path is folded into the same Result, so the one check below reports
  // either problem.
  auto file = path ? utils::HostsFile::Open(*path) : Result<utils::HostsFile>(Fail(path.error()));
  if (!file) return Fail(LogError("Unable to open hosts file", file.error()));
  const std::string network = utils::ClusterNetwork(clusterName);
  Stage stage{**client, network};
  std::vector<Entry> entries;
  auto add = [&](std::vector<Entry> more) {
    entries.insert(entries.end(), std::make_move_iterator(more.begin()),
                   std::make_move_iterator(more.end()));
  };

  VORLANE_TRY_ASSIGN(auto addons, stage.list("addon"));
  for (const auto& c : addons) {
    // Docker assigns the address when a container starts, so inspecting before the start could
    // give an empty or outdated one.
    VORLANE_TRY_ASSIGN(auto d, stage.startAndInspect(c.id));
    add(checked(d, {{label(d, "name") + "." + label(d, "service") + ".svc.cluster.local",
                     addressOn(d, network)}}));
  }
  VORLANE_TRY(save(*file, entries, "add on containers"));

  VORLANE_TRY_ASSIGN(auto core, stage.list("vorlane"));
  std::string runner;
  for (const auto& c : core) {
    VORLANE_TRY_ASSIGN(auto d, stage.startAndInspect(c.id));
    std::string service = label(d, "service");
    auto mine = checked(d, {{service + ".vorlane.svc.cluster.local", addressOn(d, network)}});
    // The empty check guards front(): a runner rejected by checked() has no entry to take the
    // address from.
    if (service == "runner" && !mine.empty()) runner = mine.front().address;
    add(std::move(mine));
  }
  // Also reached when the runner was found but has no address on the network. Without one the
  // service names below would have no target, so the run stops before the services are touched.
  if (runner.empty())
    return Fail(
        LogError("Unable to set ip address of runner. Did you run vorlane-cli setup once?"));
  VORLANE_TRY(save(*file, entries, "vorlane containers"));

  auto services = utils::GetContainers(**client, clusterName, "service");
  if (!services) {
    LogError("Unable to list containers - " + services.error().message, services.error());
    return Fail(services.error());
  }
  std::vector<std::string> deferred;
  for (const auto& c : *services) {
    // Inspected first without starting it, because whether it may start now depends on its
    // networks.
    VORLANE_TRY_ASSIGN(auto d, stage.inspect(c.id));
    // Without a network of its own it shares another container's, which
    // must run first.
    if (d.networks.empty()) {
      deferred.push_back(c.id);
      continue;
    }
    // Details are read again after the start, replacing the earlier ones, so that the address
    // below is the current one.
    VORLANE_TRY_ASSIGN(d, stage.startAndInspect(c.id));
    std::string service = label(d, "service"), project = label(d, "project");
    // Service "greeting" of project "myproject" in version "v1" gets two names:
    // greeting.myproject.svc.cluster.local leads to the runner,
    // greeting.myproject-v1.svc.cluster.local to the container itself. Several versions of a
    // service therefore share the first name and differ in the second.
    add(checked(d, {{service + "." + project + ".svc.cluster.local", runner},
                    {service + "." + project + "-" + label(d, "version") + ".svc.cluster.local",
                     addressOn(d, network)}}));
  }
  // By now the containers with networks have been started, so the ones these depend on are up.
  // They get no hosts entry, having no address of their own.
  for (const auto& id : deferred) VORLANE_TRY(stage.start(id));
  return save(*file, entries, "services containers");
}

}  // namespace vorlane::modules::operations
