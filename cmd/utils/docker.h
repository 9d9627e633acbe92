// The Docker engine of the local clusters: the client, the name rule of
// their containers, and GetContainers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/core/result.h"
#include "lib/docker/client.h"

namespace vorlane::utils {

// Connects to the engine that the Docker settings of the environment name
// (the files it reads go through the file seam).
Result<std::unique_ptr<docker::Client>> NewDockerClient();

// The pieces after "/vorlane" of a container's first name, up to its first
// "--": {} for "/vorlane--1", {"dev", "gateway"} for "/vorlane-dev-gateway--1";
// nullopt for a name of another shape.
std::optional<std::vector<std::string>> NameTail(const docker::Container& container);

// "vorlane" for the cluster "default", else "vorlane-<name>".
std::string ClusterNetwork(const std::string& clusterName);

// The cluster's containers of a kind ("db" or "service"), running or not, in
// the engine's order.
Result<std::vector<docker::Container>> GetContainers(docker::Client& client,
                                                     const std::string& clusterName,
                                                     const std::string& kind);

}  // namespace vorlane::utils
