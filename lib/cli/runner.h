// Runs a command tree on the process arguments.
#pragma once

#include <string>
#include <vector>

#include "lib/cli/command.h"

namespace vorlane::cli {

// The hidden sub-command through which the shell scripts ask for candidates.
inline constexpr const char* kCompleteCommand = "__complete";

// Selects the command, parses its flags, runs the hooks and the command and
// reports a failure as "Error: <text>" on standard error. Returns the exit
// status: 0 on success, 255 on any failure (the framework's own included).
int Execute(Command& root, const std::vector<std::string>& args);

// The status Execute returns when the command succeeds (0 unless set): a
// command that answers a question by its status, as diff's 1 for "differences
// found", sets it from its run function.
void SetSuccessStatus(int status);

// The help of a command, as --help shows it, and its writer to standard output.
std::string HelpText(Command& cmd);
void PrintHelp(Command& cmd);

}  // namespace vorlane::cli
