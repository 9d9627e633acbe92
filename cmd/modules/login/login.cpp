#include "cmd/modules/login/login.h"

#include "cmd/utils/log.h"
#include "lib/cli/registry.h"

namespace vorlane::modules::login {

namespace {

using cli::FlagType;
using utils::LogError;

constexpr const char* kDefaultURL = "http://localhost:4122";

struct FlagRow {
  const char* name;
  const char* def;
  const char* help;
  const char* env;
};

constexpr FlagRow kFlags[] = {
    {"username", "None", "Accepts the username for login", "USER_NAME"},
    {"id", "None", "Accepts the id for login", "ID"},
    {"key", "None", "Accepts the access key to be verified during login", "KEY"},
    {"url", kDefaultURL, "Accepts the URL of server", "URL"},
};

Status actionLogin(cli::Command&, const std::vector<std::string>&) {
  auto& reg = cli::Registry::Get();
  return LoginStart(reg.GetString("username"), reg.GetString("id"), reg.GetString("key"),
                    reg.GetString("url"));
}

}  // namespace

cli::Commands Commands() {
  auto cmd = std::make_unique<cli::Command>("login");
  cmd->Short("Logs into vorlane");
  auto& reg = cli::Registry::Get();
  for (const auto& f : kFlags) {
    cmd->AddFlag(f.name, FlagType::String, f.def, f.help);
    if (!reg.BindEnv(f.name, f.env))
      LogError(std::string("Unable to bind flag ('") + f.name + "') to environment variables");
  }
  cmd->PreRun([](cli::Command& self, const std::vector<std::string>&) {
    for (const char* name : {"username", "key", "url", "id"}) {
      if (!cli::Registry::Get().BindFlag(name, self.LookupFlag(name)))
        LogError(std::string("Unable to bind the flag ('") + name + "')");
    }
  });
  cmd->Run(actionLogin);
  cli::Commands out;
  out.push_back(std::move(cmd));
  return out;
}

}  // namespace vorlane::modules::login
