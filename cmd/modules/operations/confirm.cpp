#include "cmd/modules/operations/cluster.h"
#include "cmd/utils/input/direct.h"

namespace vorlane::modules::operations {

Result<bool> Confirm(const std::string& question, bool yes) {
  if (yes) return true;
  return input::AskConfirmDirect(question, false, "--yes");
}

}  // namespace vorlane::modules::operations
