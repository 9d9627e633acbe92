#include "cmd/utils/flags.h"

#include "cmd/utils/log.h"

namespace vorlane::utils {

std::string KeyOf(const FlagSpec& spec) {
  return std::string(spec.key.empty() ? spec.name : spec.key);
}

void DeclareFlag(cli::Command& cmd, const FlagSpec& spec, cli::FlagType type) {
  auto& flag = cmd.AddFlag(std::string(spec.name), type, std::string(spec.def),
                           std::string(spec.help), spec.shorthand);
  flag.env = spec.env;
  flag.key = KeyOf(spec);
}

void DeclarePersistentFlag(cli::Command& cmd, const FlagSpec& spec, cli::FlagType type) {
  auto& flag = cmd.AddPersistentFlag(std::string(spec.name), type, std::string(spec.def),
                                     std::string(spec.help), spec.shorthand);
  flag.env = spec.env;
  const std::string key = KeyOf(spec);
  if (auto bound = cli::Registry::Get().BindFlag(key, &flag); !bound)
    LogError("Unable to bind the flag ('" + flag.name + "')", bound.error());
  if (!flag.env.empty() && !cli::Registry::Get().BindEnv(key, flag.env))
    LogError("Unable to bind flag ('" + flag.name + "') to environment variables");
}

}  // namespace vorlane::utils
