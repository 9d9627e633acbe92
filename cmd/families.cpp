/*
 * Gathers the command families into one list for the root. The entries are functions, so building
 * the list creates no commands; a family makes its own when it is called, and the order of the
 * list is the order of the families.
 */
#include "cmd/families.h"

#include "cmd/modules/accounts/accounts.h"
#include "cmd/modules/addons/addons.h"
#include "cmd/modules/areas.h"
#include "cmd/modules/deploy/deploy.h"
#include "cmd/modules/diff/diff.h"
#include "cmd/modules/login/login.h"
#include "cmd/modules/logs/logs.h"
#include "cmd/modules/operations/operations.h"
#include "cmd/modules/project/project.h"

namespace vorlane::cmd {

namespace {

// The generate, get and delete groups, from the kinds' rows.
cli::Commands resourceGroups() {
  // Fetched once and passed to all three groups, so they are built from the same rows.
  const auto kinds = modules::AllKinds();
  cli::Commands c;
  c.push_back(modules::FetchGenerateSubCommands(kinds));
  c.push_back(modules::FetchGetSubCommands(kinds));
  c.push_back(modules::FetchDeleteSubCommands(kinds));
  return c;
}

}  // namespace

std::vector<Family> CommandFamilies() {
  return {
      resourceGroups,
      modules::addons::Commands,
      modules::deploy::Commands,
      modules::operations::Commands,
      modules::diff::Commands,
      modules::login::Commands,
      modules::accounts::Commands,
      modules::logs::GetSubCommands,
  };
}

// Returns the function without calling it.
cli::CompletionFunc ProjectIDCompletion() { return modules::project::projectIDAutoCompleteFun; }

}  // namespace vorlane::cmd
