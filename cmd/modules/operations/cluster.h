// The cluster commands of the operations family: setup, update, list and
// inspect, each an options struct read from the registry and one function
// that runs it.
#pragma once

#include <memory>
#include <string>

#include "cmd/utils/flags.h"
#include "cmd/utils/output.h"
#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::modules::operations {

std::unique_ptr<cli::Command> SetupCommand();
std::unique_ptr<cli::Command> UpdateCommand();
std::unique_ptr<cli::Command> ListCommand();
std::unique_ptr<cli::Command> InspectCommand();

// The namespace every platform release lives in (as a substring for lookups).
inline constexpr const char* kClusterNamespace = "vorlane";
// What inspect and destroy say when there is no cluster release.
inline constexpr const char* kClusterNotFound =
    "vorlane cluster not found, setup a new cluster using the setup command";

// What `setup` and `update` act on (update ignores getDefaults).
struct ClusterChartOptions {
  std::string setText;
  std::string valuesFile;
  std::string localChartDir;
  std::string version;  // the chart version; never empty
  bool getDefaults = false;
  bool yes = false;  // update: the confirmation is answered yes
};
// Reads the flags of `setup`, or of `update` (--yes, no --get-defaults); an
// empty version becomes the program's own.
ClusterChartOptions ClusterChartOptionsFromRegistry(bool update);

// Installs a new cluster release with a fresh cluster id, or with
// getDefaults prints the chart's values.yaml and installs nothing.
Status Setup(const ClusterChartOptions& opts);
// Upgrades the first cluster release after a yes/no question, keeping its id.
Status Update(const ClusterChartOptions& opts);
// Prints the table of cluster releases.
Status List(utils::Output output = utils::Output::Default);
// Prints the user-supplied values of the cluster (the first one when the id is empty).
Status Inspect(const std::string& clusterId);

// Writes text to standard output and flushes it, so log lines that follow
// on standard error come after it.
Status writeStdout(const std::string& text);

// The --yes (-y) flag of the commands that ask before they change a cluster.
inline constexpr utils::FlagSpec kYesFlag{
    .name = "yes",
    .shorthand = 'y',
    .def = "false",
    .help = "Answers yes to the confirmation question (for scripts and CI)"};
// The yes/no question of such a command, default no; yes answers it without asking.
Result<bool> Confirm(const std::string& question, bool yes);

// The platform chart's archive URL for a chart version.
std::string PlatformChartURL(const std::string& version);

}  // namespace vorlane::modules::operations
