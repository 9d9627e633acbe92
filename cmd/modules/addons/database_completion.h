// Completion of the database name of `remove database`.
#pragma once

#include <string>
#include <vector>

#include "lib/cli/command.h"

namespace vorlane::modules::addons {

// The "name" labels of the database containers of the local cluster
// "default", while no argument has been typed yet.
cli::Completions databaseNameAutoCompleteFun(cli::Command& cmd,
                                             const std::vector<std::string>& args,
                                             const std::string& toComplete);

}  // namespace vorlane::modules::addons
