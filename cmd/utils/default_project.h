// The project of the current command and the selected account's default project.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cmd/model/account.h"
#include "lib/core/result.h"

namespace vorlane::utils {

// --project, else PROJECT, else the selected account's default project.
std::optional<std::string> GetProjectID();
// The server's project list ("/v1/config/projects/*").
Result<std::vector<model::Projects>> GetProjectsFromVorlane();
// Chooses (or checks) and stores the selected account's default project;
// answeredBy names the flag that answers the question when nobody can.
Status SetDefaultProject(const std::string& project, const std::string& answeredBy = "");

}  // namespace vorlane::utils
