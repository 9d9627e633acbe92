#include "cmd/modules/project/project.h"

namespace vorlane::modules::project {

cli::Completions projectAutoCompletionFun(cli::Command&, const std::vector<std::string>&,
                                          const std::string&) {
  return {};
}

}  // namespace vorlane::modules::project
