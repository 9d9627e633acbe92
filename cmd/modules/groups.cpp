#include "cmd/modules/areas.h"
#include "cmd/utils/flags.h"

namespace vorlane::modules {

std::vector<Kinds> AllKinds() {
  return {project::GetKinds(),   database::GetKinds(),       eventing::GetKinds(),
          filestore::GetKinds(), ingress::GetKinds(),        services::GetKinds(),
          remoteservices::GetKinds(), letsencrypt::GetKinds(), auth::GetKinds()};
}

namespace {

std::unique_ptr<cli::Command> group(const std::string& name) {
  auto cmd = std::make_unique<cli::Command>(name);
  cmd->SilenceErrors(true);
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> FetchGenerateSubCommands(std::vector<Kinds>& all) {
  auto cmd = group("generate");
  for (auto& kinds : all)
    for (auto& g : kinds.generate) cmd->AddCommand(MakeGenerateCommand(std::move(g)));
  return cmd;
}

std::unique_ptr<cli::Command> FetchGetSubCommands(std::vector<Kinds>& all) {
  auto cmd = group("get");
  // Shadows the root's hook: --log-level has no effect below get.
  cmd->PersistentPreRun([](cli::Command&, const std::vector<std::string>&) {});
  utils::DeclarePersistentFlags(*cmd, {{.name = "filter",
                                       .type = cli::FlagType::StringList,
                                       .help = "Filter ingress routes based on services, "
                                               "target-host, request-host & url"}});
  for (auto& kinds : all)
    for (auto& g : kinds.get) cmd->AddCommand(MakeGetCommand(std::move(g)));
  cmd->AddCommand(MakeGetCommand(GetAllCommand()));
  return cmd;
}

std::unique_ptr<cli::Command> FetchDeleteSubCommands(std::vector<Kinds>& all) {
  auto cmd = group("delete");
  for (auto& kinds : all)
    for (auto& d : kinds.del) cmd->AddCommand(MakeDeleteCommand(std::move(d)));
  return cmd;
}

std::unique_ptr<cli::Command> FetchGenerateSubCommands() {
  auto kinds = AllKinds();
  return FetchGenerateSubCommands(kinds);
}

std::unique_ptr<cli::Command> FetchGetSubCommands() {
  auto kinds = AllKinds();
  return FetchGetSubCommands(kinds);
}

std::unique_ptr<cli::Command> FetchDeleteSubCommands() {
  auto kinds = AllKinds();
  return FetchDeleteSubCommands(kinds);
}

}  // namespace vorlane::modules
