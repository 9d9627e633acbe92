#include "cmd/root.h"

#include "cmd/documentation.h"
#include "cmd/families.h"
#include "cmd/utils/global_flags.h"
#include "cmd/utils/http_client.h"
#include "cmd/utils/log.h"

namespace vorlane::cmd {

namespace {

using utils::LogDebug;

cli::Completions logLevelValues(cli::Command&, const std::vector<std::string>&,
                                const std::string&) {
  return {{"info", "debug", "error"}, cli::Directive::Default};
}

// The root's flags hold for every command below it.
void globalFlags(cli::Command& root) {
  utils::DeclareGlobalFlags(root);
  const std::pair<const char*, cli::CompletionFunc> values[] = {{"log-level", logLevelValues},
                                                                {"project", ProjectIDCompletion()}};
  for (const auto& [name, complete] : values) {
    if (!root.RegisterFlagCompletion(name, complete))
      LogDebug(std::string("Unable to provide suggetion for flag ('") + name + "')");
  }
}

}  // namespace

std::unique_ptr<cli::Command> GetRootCommand() {
  auto root = std::make_unique<cli::Command>("vorlane-cli");
  root->Version(kVersion).PersistentPreRun([](cli::Command&, const std::vector<std::string>&) {
    utils::SetLogLevel(utils::GlobalOptionsFromRegistry().logLevel);
    utils::TraceHTTPRequests();
  });

  globalFlags(*root);

  for (auto& family : CommandFamilies()) root->AddCommands(family());
  root->AddCommand(completionCommand(*root));
  root->AddCommand(versionCommand(*root));
  DescribeCommands(*root);
  // Its text lists the variables of every command, made when it is shown.
  root->AddCommand(environmentTopic(*root));
  return root;
}

}  // namespace vorlane::cmd
