#include "cmd/modules/operations/operations.h"

#include "cmd/modules/operations/local_cluster.h"

namespace vorlane::modules::operations {

cli::Commands Commands() {
  cli::Commands c;
  c.push_back(ApplyCommand());
  c.push_back(StartCommand());
  c.push_back(StopCommand());
  return c;
}

}  // namespace vorlane::modules::operations
