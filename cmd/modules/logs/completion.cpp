/*
 * Supplies shell completions for replica ids and task ids, both looked up for the current project.
 * A failed lookup goes to the debug log and yields an empty list, so an error does not disturb the
 * user's typing. NoFileComp is set before the first return, which keeps file names from being
 * offered on any path.
 */
#include "cmd/modules/logs/logs.h"
#include "cmd/modules/services/services.h"
#include "cmd/utils/default_project.h"
#include "cmd/utils/log.h"

namespace vorlane::modules::logs {

using utils::LogDebug;

cli::Completions replicaIDsAutoCompleteFun(cli::Command&, const std::vector<std::string>& args,
                                           const std::string&) {
  cli::Completions out{{}, cli::Directive::NoFileComp};
  // One id is all that is completed; returning here also spares the lookups.
  if (!args.empty()) return out;
  auto project = utils::GetProjectID();
  if (!project) {
    LogDebug("Project not specified in flag");
    return out;
  }
  auto ids = getServiceStatus(*project, "service-status", {});
  if (!ids) {
    LogDebug("Unable to get service status", {{"error", ids.error().message}});
    return out;
  }
  out.values = std::move(*ids);
  return out;
}

// Ignores the arguments already typed, so it offers ids at every position. An id found in several
// services is listed once for each.
cli::Completions taskIDsAutoCompleteFun(cli::Command&, const std::vector<std::string>&,
                                        const std::string&) {
  cli::Completions out{{}, cli::Directive::NoFileComp};
  auto project = utils::GetProjectID();
  if (!project) {
    LogDebug("Project not specified in flag");
    return out;
  }
  auto services = services::GetServices(*project, "", {});
  if (!services) {
    LogDebug("Unable to get services from server", {{"error", services.error().message}});
    return out;
  }
  for (const auto& service : *services) {
    const auto& spec = service.Spec;
    // The contains test must precede the indexing: spec is const, and operator[] on a const json
    // with a missing key is undefined.
    if (!spec.is_object() || !spec.contains("tasks") || !spec["tasks"].is_array()) continue;
    // Entries of another shape are skipped, never a failure.
    for (const auto& task : spec["tasks"]) {
      if (task.is_object() && task.contains("id") && task["id"].is_string())
        out.values.push_back(task["id"].get<std::string>());
    }
  }
  return out;
}

}  // namespace vorlane::modules::logs
