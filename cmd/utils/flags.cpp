#include "cmd/utils/flags.h"

#include "cmd/utils/log.h"

namespace vorlane::utils {

namespace {

cli::Flag& declared(cli::Flag& flag, const FlagSpec& spec) {
  flag.env = spec.env;
  if (!spec.env.empty() && !cli::Registry::Get().BindEnv(KeyOf(spec), flag.env))
    LogError("Unable to bind flag ('" + flag.name + "') to environment variables");
  return flag;
}

}  // namespace

std::string KeyOf(const FlagSpec& spec) {
  return std::string(spec.key.empty() ? spec.name : spec.key);
}

void DeclareFlag(cli::Command& cmd, const FlagSpec& spec, cli::FlagType type) {
  auto& flag = cmd.AddFlag(std::string(spec.name), type, std::string(spec.def),
                           std::string(spec.help), spec.shorthand);
  flag.key = KeyOf(spec);
  declared(flag, spec);
}

void DeclarePersistentFlag(cli::Command& cmd, const FlagSpec& spec, cli::FlagType type) {
  auto& flag = cmd.AddPersistentFlag(std::string(spec.name), type, std::string(spec.def),
                                     std::string(spec.help), spec.shorthand);
  if (auto bound = cli::Registry::Get().BindFlag(KeyOf(spec), &flag); !bound)
    LogError("Unable to bind the flag ('" + flag.name + "')", bound.error());
  declared(flag, spec);
}

}  // namespace vorlane::utils
