#include "cmd/utils/global_flags.h"

#include "cmd/utils/flags.h"

namespace vorlane::utils {

namespace {

constexpr FlagRow<GlobalOptions> kFlags[] = {
    {Bind<&GlobalOptions::logLevel>,
     {.name = "log-level",
      .def = "info",
      .help = "Sets the log level of the command",
      .env = "LOG_LEVEL"}},
    {Bind<&GlobalOptions::project>,
     {.name = "project", .help = "The project id to perform the options in", .env = "PROJECT"}},
};

}  // namespace

void DeclareGlobalFlags(cli::Command& root) { DeclarePersistentFlags(root, kFlags); }

GlobalOptions GlobalOptionsFromRegistry() {
  GlobalOptions o;
  FillOptions(o, kFlags);
  return o;
}

}  // namespace vorlane::utils
