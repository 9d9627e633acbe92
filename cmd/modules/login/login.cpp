#include "cmd/modules/login/login.h"

#include "cmd/utils/flags.h"
#include "cmd/utils/global_flags.h"

namespace vorlane::modules::login {

namespace {

constexpr const char* kDefaultURL = "http://localhost:4122";

constexpr utils::FlagRow<LoginOptions> kFlags[] = {
    {utils::Bind<&LoginOptions::username>,
     {.name = "username",
      .def = "None",
      .help = "Accepts the username for login",
      .env = "USER_NAME"}},
    {utils::Bind<&LoginOptions::id>,
     {.name = "id", .def = "None", .help = "Accepts the id for login", .env = "ID"}},
    {utils::Bind<&LoginOptions::key>,
     {.name = "key",
      .def = "None",
      .help = "Accepts the access key to be verified during login",
      .env = "KEY"}},
    {utils::Bind<&LoginOptions::url>,
     {.name = "url", .def = kDefaultURL, .help = "Accepts the URL of server", .env = "URL"}},
};

}  // namespace

LoginOptions LoginOptionsFromRegistry() {
  LoginOptions o;
  utils::FillOptions(o, kFlags);
  o.project = utils::GlobalOptionsFromRegistry().project;
  return o;
}

cli::Commands Commands() {
  auto cmd = std::make_unique<cli::Command>("login");
  cmd->Short("Logs into vorlane");
  utils::DeclareFlags(*cmd, kFlags);
  cmd->Run([](cli::Command&, const std::vector<std::string>&) {
    return RunLogin(LoginOptionsFromRegistry());
  });
  cli::Commands out;
  out.push_back(std::move(cmd));
  return out;
}

}  // namespace vorlane::modules::login
