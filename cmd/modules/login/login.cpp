/*
 * Declares the login command with its flags and hands the resulting options to RunLogin. The
 * registry is read inside the run callback, not while the command is being built, so the options
 * reflect the values in force when login runs.
 */
#include "cmd/modules/login/login.h"

#include "cmd/utils/flags.h"
#include "lib/cli/registry.h"

namespace vorlane::modules::login {

namespace {

constexpr const char* kDefaultURL = "http://localhost:4122";

// RunLogin compares username, id and key with "None"; another default here would be taken as a
// given value. The url has a real default and is not asked for.
std::vector<utils::FlagRow> flagRows() {
  return {
      {.name = "username",
       .def = "None",
       .help = "Accepts the username for login",
       .env = "USER_NAME"},
      {.name = "id", .def = "None", .help = "Accepts the id for login", .env = "ID"},
      {.name = "key",
       .def = "None",
       .help = "Accepts the access key to be verified during login",
       .env = "KEY"},
      {.name = "url", .def = kDefaultURL, .help = "Accepts the URL of server", .env = "URL"},
  };
}

}  // namespace

LoginOptions LoginOptionsFromRegistry() {
  auto& reg = cli::Registry::Get();
  // Positional: keep the order of LoginOptions' fields, which are all strings, so a swap would
  // still compile.
  return {reg.GetString("username"), reg.GetString("id"), reg.GetString("key"),
          reg.GetString("url"), reg.GetString("project")};
}

cli::Commands Commands() {
  auto cmd = std::make_unique<cli::Command>("login");
  cmd->Short("Logs into vorlane");
  utils::DeclareFlags(*cmd, flagRows());
  cmd->Run([](cli::Command&, const std::vector<std::string>&) {
    return RunLogin(LoginOptionsFromRegistry());
  });
  cli::Commands out;
  out.push_back(std::move(cmd));
  return out;
}

}  // namespace vorlane::modules::login
