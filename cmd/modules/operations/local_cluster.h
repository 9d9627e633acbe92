// The local cluster of Docker containers: `start` and `stop`.
#pragma once

#include <memory>
#include <string>

#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::modules::operations {

std::unique_ptr<cli::Command> StartCommand();
std::unique_ptr<cli::Command> StopCommand();

// What `start` and `stop` act on.
struct LocalClusterOptions {
  std::string clusterName = "default";
};
LocalClusterOptions LocalClusterOptionsFromRegistry();

// Starts add-ons, core containers, then services (those sharing another's
// network last), rewriting the hosts file after each stage.
Status DockerStart(const std::string& clusterName);
// Stops services, core containers, then add-ons; the hosts file stays.
Status DockerStop(const std::string& clusterName);

// Offers the names of running named clusters, from their gateways.
cli::Completions clusterNameAutoCompleteFun(cli::Command& cmd, const std::vector<std::string>& args,
                                            const std::string& toComplete);

}  // namespace vorlane::modules::operations
