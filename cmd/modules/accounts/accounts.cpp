#include "cmd/modules/accounts/accounts.h"

#include "cmd/modules/project/project.h"
#include "cmd/utils/credentials.h"
#include "cmd/utils/default_project.h"
#include "cmd/utils/flags.h"
#include "cmd/utils/log.h"

namespace vorlane::modules::accounts {

namespace {

using cli::Command;

constexpr utils::FlagRow<AccountsOptions> kViewFlags[] = {
    {utils::Bind<&AccountsOptions::showKeys>,
     {.name = "show-keys", .def = "false", .help = "shows the keys of the accounts"}},
};

// Completes the first argument only. If the credentials can't be read, the reason goes to the
// debug log and nothing is offered.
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

// Each sub-command's run reads its options in one place.
cli::RunFunc runWith(Status (*run)(const AccountsOptions&)) {
  // Captures just the function pointer. The options are read when the command is invoked, not
  // while the command tree is being built.
  return [run](Command&, const std::vector<std::string>& args) {
    return run(AccountsOptionsFromRegistry(args));
  };
}

std::unique_ptr<Command> sub(const std::string& use, const std::string& help, cli::RunFunc run,
                             cli::CompletionFunc completion) {
  auto cmd = std::make_unique<Command>(use);
  cmd->Short(help).SilenceErrors().Run(std::move(run)).ValidArgs(std::move(completion));
  return cmd;
}

}  // namespace

AccountsOptions AccountsOptionsFromRegistry(const std::vector<std::string>& args) {
  AccountsOptions o{.prefix = args.empty() ? "" : args[0]};
  utils::FillOptions(o, kViewFlags);
  return o;
}

// Here the prefix is about projects, not account IDs, which is why the command is completed with
// project IDs.
Status RunSetDefaultProject(const AccountsOptions& opts) {
  return utils::SetDefaultProject(opts.prefix);
}

cli::Commands Commands() {
  auto group = std::make_unique<Command>("accounts");
  group->Short("Operations for vorlane accounts");

  auto view = sub("view", "list all vorlane accounts", nullptr, accountIdsAutoCompleteFun);
  view->Run([](Command&, const std::vector<std::string>& args) -> Status {
    VORLANE_TRY_ASSIGN(auto output, utils::OutputFromRegistry(kViewOutputs));
    auto opts = AccountsOptionsFromRegistry(args);
    opts.output = output;
    return RunView(opts);
  });
  utils::DeclareFlags(*view, kViewFlags);
  utils::DeclareOutputFlag(*view, kViewOutputs);
  group->AddCommand(std::move(view));
  group->AddCommand(sub("set", "set the given account as the selected account", runWith(RunSet),
                        accountIdsAutoCompleteFun));
  group->AddCommand(
      sub("delete", "deletes the given account", runWith(RunDelete), accountIdsAutoCompleteFun));
  group->AddCommand(sub("set-default-project",
                        "Sets the default project to be used if --project flag is not provided",
                        runWith(RunSetDefaultProject), project::projectIDAutoCompleteFun));

  cli::Commands out;
  out.push_back(std::move(group));
  return out;
}

}  // namespace vorlane::modules::accounts
