/*
 * Gives commands that change a cluster a common --yes flag and a common question: a preset yes
 * returns before the prompt is reached, otherwise the user is asked, with no as the default.
 */
#include "cmd/modules/operations/cluster.h"
#include "cmd/utils/input/direct.h"

namespace vorlane::modules::operations {

utils::FlagRow YesFlag() {
  return {.name = "yes",
          .shorthand = 'y',
          .type = cli::FlagType::Bool,
          .def = "false",
          .help = "Answers yes to the confirmation question (for scripts and CI)"};
}

Result<bool> Confirm(const std::string& question, bool yes) {
  if (yes) return true;
  return input::AskConfirmDirect(question, false, "--yes");
}

}  // namespace vorlane::modules::operations
