#include "cmd/utils/default_project.h"

namespace vorlane::utils {

std::optional<std::string> GetProjectID() { return std::nullopt; }
Result<std::vector<model::Projects>> GetProjectsFromVorlane() { return Fail("not implemented"); }
Status SetDefaultProject(const std::string&) { return Fail("not implemented"); }

}  // namespace vorlane::utils
