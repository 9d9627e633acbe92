// What the program reads from the environment and keeps on the disk, in one
// table each: `help environment` and the manual pages both read them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/cli/man.h"

namespace vorlane::cmd {

// The variables a command reads: those bound to its flags, then those of the
// parts of the platform it reaches.
std::vector<cli::ManEntry> EnvironmentOf(cli::Command& cmd);
// Every variable any command reads, each once, flag-bound ones first.
std::vector<cli::ManEntry> AllEnvironment(cli::Command& root);
// The files of the state directory (and beside it) a command reads or writes.
std::vector<cli::ManEntry> FilesOf(cli::Command& cmd);
// Both, as the manual pages want them.
cli::ManSections ManualSections();

// Gives every command its one-line summary and the arguments its usage line
// shows; call it once the tree is whole.
void DescribeCommands(cli::Command& root);

// The `environment` help topic and the `version` command.
std::unique_ptr<cli::Command> environmentTopic(cli::Command& root);
std::unique_ptr<cli::Command> versionCommand(cli::Command& root);

}  // namespace vorlane::cmd
