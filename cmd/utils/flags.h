// Declares a command's flags from a table and binds each to its registry key
// and environment variable, logging (not stopping on) binding failures.
#pragma once

#include <string>
#include <vector>

#include "lib/cli/command.h"

namespace vorlane::utils {

struct FlagRow {
  std::string name;
  char shorthand = 0;
  cli::FlagType type = cli::FlagType::String;
  std::string def;
  std::string help;
  std::string key;  // registry key ("" = the flag's name)
  std::string env;  // environment variable ("" = none)
};

// Local flags: the environment variables are bound now, the flags in the
// command's pre-run (several commands share a key, so the one that runs
// binds it). A pre-run already set still runs, after the binding.
void DeclareFlags(cli::Command& cmd, const std::vector<FlagRow>& rows);

// Persistent flags, bound now: a sub-command's own hooks must not decide
// whether an ancestor's flags resolve.
void DeclarePersistentFlags(cli::Command& cmd, const std::vector<FlagRow>& rows);

}  // namespace vorlane::utils
