#include "cmd/families.h"

#include "cmd/modules/accounts/accounts.h"
#include "cmd/modules/areas.h"
#include "cmd/modules/login/login.h"
#include "cmd/modules/operations/operations.h"
#include "cmd/modules/project/project.h"

namespace vorlane::cmd {

namespace {

Family single(std::unique_ptr<cli::Command> (*make)()) {
  return [make] {
    cli::Commands c;
    c.push_back(make());
    return c;
  };
}

}  // namespace

std::vector<Family> CommandFamilies() {
  return {
      single(modules::FetchGenerateSubCommands),
      single(modules::FetchGetSubCommands),
      single(modules::FetchDeleteSubCommands),
      modules::operations::Commands,
      modules::login::Commands,
      modules::accounts::Commands,
  };
}

cli::CompletionFunc ProjectIDCompletion() { return modules::project::projectIDAutoCompleteFun; }

}  // namespace vorlane::cmd
