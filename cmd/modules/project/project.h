#pragma once

#include <string>
#include <vector>

#include "lib/cli/command.h"

namespace vorlane::modules::project {

// Ids of every project on the selected account's server; nothing on failure.
cli::Completions projectAutoCompletionFun(cli::Command& cmd, const std::vector<std::string>& args,
                                          const std::string& toComplete);

}  // namespace vorlane::modules::project
