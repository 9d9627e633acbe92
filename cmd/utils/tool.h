// An external program the commands run (helm, docker, a credential plugin):
// which program it is, how the user names another one, and what a missing one
// says, in one shape for all of them.
#pragma once

#include <string>

#include "lib/core/result.h"

namespace vorlane::utils {

struct Tool {
  std::string name;         // the program run when no override is set ("helm")
  std::string overrideVar;  // environment variable naming another program ("" = none)
  std::string need;         // what a missing one asks for ("helm 3"; "" = name)
};

// The path of the tool's program: the override (a path, or a name looked up
// on PATH) when set and not empty, else the name looked up on PATH. A missing
// program fails with ENOENT and the text
//   <need> is needed but "<program>" was not found; install <need> or set <VAR> to the path of its
//   program
Result<std::string> FindTool(const Tool& tool);

}  // namespace vorlane::utils
