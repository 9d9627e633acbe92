// The project resource kind: get, generate and delete of whole projects.
#pragma once

#include <string>
#include <vector>

#include "cmd/modules/kind.h"
#include "lib/cli/command.h"

namespace vorlane::modules::project {

// The kind's rows.
KindList Kinds();
const Kind& ProjectKind();

// Lists the project named by projectID, else by filter["id"], else all ("*").
Result<Objects> GetProjectConfig(const std::string& projectID, const std::string& type,
                                 const Filter& filter);
// Asks for a new project's settings and builds its spec object.
Result<SpecObject> generateProject();
// Removes a project on the server.
Status DeleteProject(const std::string& projectID);

// Ids of the project set by --project/PROJECT, or of every project when none is set.
cli::Completions projectAutoCompletionFun(cli::Command& cmd, const std::vector<std::string>& args,
                                          const std::string& toComplete);
// Ids of every project of the server, whatever --project says (the value of
// --project itself and the argument of set-default-project).
cli::Completions projectIDAutoCompleteFun(cli::Command& cmd, const std::vector<std::string>& args,
                                          const std::string& toComplete);

}  // namespace vorlane::modules::project
