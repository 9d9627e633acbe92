#include "cmd/modules/operations/operations.h"

namespace vorlane::modules::operations {

cli::Commands Commands() {
  cli::Commands c;
  c.push_back(ApplyCommand());
  return c;
}

}  // namespace vorlane::modules::operations
