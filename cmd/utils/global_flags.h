// The flags of the root, which every command has.
#pragma once

#include <string>

#include "lib/cli/command.h"

namespace vorlane::utils {

struct GlobalOptions {
  std::string logLevel;
  std::string project;  // --project or PROJECT; "" = not given
};

// Declares them on the root, bound at once.
void DeclareGlobalFlags(cli::Command& root);
// What they resolve to.
GlobalOptions GlobalOptionsFromRegistry();

}  // namespace vorlane::utils
