#include "cmd/root.h"

#include "cmd/families.h"
#include "cmd/utils/log.h"
#include "lib/cli/registry.h"

namespace vorlane::cmd {

namespace {

using cli::FlagType;
using utils::LogDebug;
using utils::LogError;

cli::Completions logLevelValues(cli::Command&, const std::vector<std::string>&, const std::string&) {
  return {{"info", "debug", "error"}, cli::Directive::Default};
}

// Declares a persistent flag of the root bound to a registry key and an
// environment variable, reporting (not stopping on) binding failures.
void globalFlag(cli::Command& root, const std::string& name, const std::string& def,
                const std::string& help, const std::string& env, cli::CompletionFunc values) {
  auto& reg = cli::Registry::Get();
  auto& flag = root.AddPersistentFlag(name, FlagType::String, def, help);
  if (!reg.BindFlag(name, &flag)) LogError("Unable to bind the flag ('" + name + "')");
  if (!reg.BindEnv(name, env))
    LogError("Unable to bind flag ('" + name + "') to environment variables");
  if (!root.RegisterFlagCompletion(name, std::move(values)))
    LogDebug("Unable to provide suggetion for flag ('" + name + "')");
}

}  // namespace

std::unique_ptr<cli::Command> GetRootCommand() {
  auto root = std::make_unique<cli::Command>("vorlane-cli");
  root->Version(kVersion).PersistentPreRun([](cli::Command&, const std::vector<std::string>&) {
    utils::SetLogLevel(cli::Registry::Get().GetString("log-level"));
  });

  globalFlag(*root, "log-level", "info", "Sets the log level of the command", "LOG_LEVEL",
             logLevelValues);
  globalFlag(*root, "project", "", "The project id to perform the options in", "PROJECT",
             ProjectIDCompletion());

  for (auto& family : CommandFamilies()) root->AddCommands(family());
  root->AddCommand(completionCommand(*root));
  return root;
}

}  // namespace vorlane::cmd
