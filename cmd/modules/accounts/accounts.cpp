#include "cmd/modules/accounts/accounts.h"

#include "cmd/modules/project/project.h"
#include "cmd/utils/credentials.h"
#include "cmd/utils/default_project.h"
#include "cmd/utils/log.h"
#include "lib/cli/registry.h"

namespace vorlane::modules::accounts {

namespace {

using cli::Command;

std::string firstArg(const std::vector<std::string>& args) { return args.empty() ? "" : args[0]; }

cli::Completions accountIdsAutoCompleteFun(Command&, const std::vector<std::string>& args,
                                           const std::string&) {
  if (!args.empty()) return {};
  auto c = utils::GetCredentials();
  if (!c) {
    utils::LogDebug("Unable to get all the stored credentials");
    return {};
  }
  cli::Completions out;
  for (const auto& a : c->Accounts) out.values.push_back(a.ID);
  return out;
}

Status actionViewAccount(Command&, const std::vector<std::string>& args) {
  return listAccounts(firstArg(args), cli::Registry::Get().GetBool("show-keys"));
}
Status actionSetAccount(Command&, const std::vector<std::string>& args) {
  return setAccount(firstArg(args));
}
Status actionDeleteAccount(Command&, const std::vector<std::string>& args) {
  return deleteAccount(firstArg(args));
}
Status actionSetDefaultProject(Command&, const std::vector<std::string>& args) {
  return utils::SetDefaultProject(firstArg(args));
}

std::unique_ptr<Command> sub(const std::string& use, const std::string& help, cli::RunFunc run,
                             cli::CompletionFunc completion) {
  auto cmd = std::make_unique<Command>(use);
  cmd->Short(help).SilenceErrors().Run(std::move(run)).ValidArgs(std::move(completion));
  return cmd;
}

}  // namespace

cli::Commands Commands() {
  auto group = std::make_unique<Command>("accounts");
  group->Short("Operations for vorlane accounts");

  auto view =
      sub("view", "list all vorlane accounts", actionViewAccount, accountIdsAutoCompleteFun);
  view->AddFlag("show-keys", cli::FlagType::Bool, "false", "shows the keys of the accounts");
  view->PreRun([](Command& self, const std::vector<std::string>&) {
    if (!cli::Registry::Get().BindFlag("show-keys", self.LookupFlag("show-keys")))
      utils::LogError("Unable to bind the flag ('show-keys')");
  });
  group->AddCommand(std::move(view));
  group->AddCommand(sub("set", "set the given account as the selected account", actionSetAccount,
                        accountIdsAutoCompleteFun));
  group->AddCommand(
      sub("delete", "deletes the given account", actionDeleteAccount, accountIdsAutoCompleteFun));
  group->AddCommand(sub("set-default-project",
                        "Sets the default project to be used if --project flag is not provided",
                        actionSetDefaultProject, project::projectIDAutoCompleteFun));

  cli::Commands out;
  out.push_back(std::move(group));
  return out;
}

}  // namespace vorlane::modules::accounts
