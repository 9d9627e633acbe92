// The command families attached to the root, in their fixed order.
#pragma once

#include <functional>
#include <vector>

#include "lib/cli/command.h"

namespace vorlane::cmd {

using Family = std::function<cli::Commands()>;

// generate, get, delete, the add-ons, deploy, the operations, login,
// accounts, logs: each family hands back its ready commands.
std::vector<Family> CommandFamilies();

// Completion of project ids from the selected account's server.
cli::CompletionFunc ProjectIDCompletion();

}  // namespace vorlane::cmd
