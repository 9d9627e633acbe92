// The root command and the whole command tree.
#pragma once

#include <memory>

#include "cmd/version.h"
#include "lib/cli/command.h"

namespace vorlane::cmd {

// Builds the root command with every command family attached.
std::unique_ptr<cli::Command> GetRootCommand();

// Readies the process for a "__complete" run: bounded in time, answered from
// the completion cache, and kept away from the terminal.
void PrepareCompletionRun();

// The `completion` command; keeps a reference to the root for the scripts.
std::unique_ptr<cli::Command> completionCommand(cli::Command& root);

}  // namespace vorlane::cmd
