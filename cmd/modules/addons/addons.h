// The add-ons family: `add database` installs a database chart into the
// namespace "db" and waits for its pod; `remove database` uninstalls it.
#pragma once

#include <string>
#include <vector>

#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::modules::addons {

// `add` (holding `add database`) and `remove` (holding `remove database`).
cli::Commands Commands();

// The namespace of every database release.
inline constexpr const char* kDatabaseNamespace = "db";
// How long add database waits for the pod to run.
inline constexpr int kStartLimitSeconds = 180;

struct AddDatabaseOptions {
  std::string type;
  std::string name;
  std::string setText;
  std::string valuesFile;
  std::string localChartDir;
};

Status ActionAddDatabase(cli::Command& cmd, const std::vector<std::string>& args);
Status ActionRemoveDatabase(cli::Command& cmd, const std::vector<std::string>& args);

// Validates, installs the type's chart as release `name` and waits for the pod.
Status addDatabase(const AddDatabaseOptions& opts);
Status removeDatabase(const std::string& name);

// Waits, up to the start limit, for a pod labelled app=<name> in "db" to run.
Status waitForDatabase(const std::string& name);

// The chart archive URL of a database type, or "" for an unknown type.
std::string DatabaseChartURL(const std::string& type);

}  // namespace vorlane::modules::addons
