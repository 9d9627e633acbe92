#include "cmd/modules/operations/operations.h"

#include "cmd/modules/operations/cluster.h"
#include "cmd/modules/operations/destroy.h"
#include "cmd/modules/operations/local_cluster.h"

namespace vorlane::modules::operations {

// In this order: setup, list, update, inspect, destroy, apply, start, stop.
cli::Commands Commands() {
  cli::Commands c;
  c.push_back(SetupCommand());
  c.push_back(ListCommand());
  c.push_back(UpdateCommand());
  c.push_back(InspectCommand());
  c.push_back(DestroyCommand());
  c.push_back(ApplyCommand());
  c.push_back(StartCommand());
  c.push_back(StopCommand());
  return c;
}

}  // namespace vorlane::modules::operations
