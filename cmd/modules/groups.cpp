#include "cmd/modules/areas.h"
#include "cmd/modules/auth/auth.h"
#include "cmd/modules/database/database.h"
#include "cmd/modules/eventing/eventing.h"
#include "cmd/modules/filestore/filestore.h"
#include "cmd/modules/ingress/ingress.h"
#include "cmd/modules/letsencrypt/letsencrypt.h"
#include "cmd/modules/project/project.h"
#include "cmd/modules/remote-services/remoteservices.h"
#include "cmd/modules/services/services.h"
#include "cmd/utils/flags.h"

namespace vorlane::modules {

KindList AllKinds() {
  KindList all;
  // The areas' functions are listed by name and called in the loop. They must share one signature,
  // or the type of the braced list cannot be deduced. A new area has to be added here to get any
  // commands.
  for (const auto& area :
       {project::Kinds, database::Kinds, eventing::Kinds, filestore::Kinds, ingress::Kinds,
        services::Kinds, remoteservices::Kinds, letsencrypt::Kinds, auth::Kinds}) {
    for (const Kind* kind : area()) all.push_back(kind);
  }
  return all;
}

namespace {

constexpr utils::FlagRow<GetOptions> kGetFlags[] = {
    {utils::Bind<&GetOptions::filter>,
     {.name = "filter",
      .help = "Filter ingress routes based on services, target-host, request-host & url"}},
};

// Error printing is silenced on the group, which leaves it to the code that runs the command.
std::unique_ptr<cli::Command> group(const std::string& name) {
  auto cmd = std::make_unique<cli::Command>(name);
  cmd->SilenceErrors(true);
  return cmd;
}

}  // namespace

// The test is on generate.use, as this row part has no separate name; get and delete test their
// name instead.
std::unique_ptr<cli::Command> FetchGenerateSubCommands(const KindList& kinds) {
  auto cmd = group("generate");
  for (const Kind* kind : kinds)
    if (!kind->generate.use.empty())
      cmd->AddCommand(MakeGenerateCommand(KindGenerateCommand(*kind)));
  return cmd;
}

std::unique_ptr<cli::Command> FetchGetSubCommands(const KindList& kinds) {
  auto cmd = group("get");
  // Shadows the root's hook: --log-level has no effect below get.
  cmd->PersistentPreRun([](cli::Command&, const std::vector<std::string>&) {});
  utils::DeclarePersistentFlags(*cmd, kGetFlags);
  for (const Kind* kind : kinds)
    if (!kind->get.name.empty()) cmd->AddCommand(MakeGetCommand(KindGetCommand(*kind)));
  cmd->AddCommand(MakeGetCommand(GetAllCommand(kinds)));
  return cmd;
}

GetOptions GetOptionsFromRegistry() {
  GetOptions o;
  utils::FillOptions(o, kGetFlags);
  return o;
}

std::unique_ptr<cli::Command> FetchDeleteSubCommands(const KindList& kinds) {
  auto cmd = group("delete");
  for (const Kind* kind : kinds)
    if (!kind->del.name.empty()) cmd->AddCommand(MakeDeleteCommand(KindDeleteCommand(*kind)));
  return cmd;
}

}  // namespace vorlane::modules
