#include "cmd/modules/project/project.h"
#include "cmd/utils/global_flags.h"
#include "cmd/utils/log.h"

namespace vorlane::modules::project {

namespace {

cli::Completions projectIDs(const std::string& projectID) {
  cli::Completions out;
  auto objects = GetProjectConfig(projectID, "project", {});
  if (!objects) {
    utils::LogDebug("Unable to fetch the projects for completion",
                    {{"error", objects.error().message}});
    // A failed fetch yields no suggestions; the reason is visible only in the debug log.
    return out;
  }
  for (const auto& o : *objects) {
    auto it = o.Meta.find("project");
    if (it != o.Meta.end()) out.values.push_back(it->second);
  }
  return out;
}

}  // namespace

cli::Completions projectAutoCompletionFun(cli::Command&, const std::vector<std::string>&,
                                          const std::string&) {
  return projectIDs(utils::GlobalOptionsFromRegistry().project);
}

cli::Completions projectIDAutoCompleteFun(cli::Command&, const std::vector<std::string>&,
                                          const std::string&) {
  return projectIDs("");
}

}  // namespace vorlane::modules::project
