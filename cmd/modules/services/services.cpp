// The runner kinds' rows of the get and generate commands; none has a delete command.
#include "cmd/modules/services/services.h"

#include "cmd/modules/areas.h"
#include "cmd/utils/default_project.h"

namespace vorlane::modules::services {

cli::CompletionFunc servicesAutoCompleteFun() {
  return MetaCompletion(GetServices, "service", "serviceId", "version");
}
cli::CompletionFunc serviceRoutesAutoCompleteFun() {
  return MetaCompletion(GetServicesRoutes, "service-route", "id");
}
cli::CompletionFunc serviceRolesAutoCompleteFun() {
  return MetaCompletion(GetServicesRole, "service-role", "serviceId", "roleId");
}
cli::CompletionFunc secretsAutoCompleteFun() {
  return MetaCompletion(GetServicesSecrets, "secret", "id");
}

std::vector<GetCommand> GetSubCommands() {
  return {
      {.name = "services", .type = "service", .args = ArgRule::TwoLevel, .key1 = "serviceId",
       .key2 = "version", .fetcher = GetServices, .completion = servicesAutoCompleteFun()},
      {.name = "service-routes", .type = "service-route", .args = ArgRule::One, .key1 = "id",
       .fetcher = GetServicesRoutes, .completion = serviceRoutesAutoCompleteFun()},
      // The role listing spells its query keys with a capital ID.
      {.name = "service-role", .type = "service-role", .args = ArgRule::TwoLevel,
       .key1 = "serviceID", .key2 = "roleID", .fetcher = GetServicesRole,
       .completion = serviceRolesAutoCompleteFun()},
      {.name = "secrets", .type = "secret", .args = ArgRule::One, .key1 = "id",
       .fetcher = GetServicesSecrets, .completion = secretsAutoCompleteFun()},
  };
}

namespace {

// The route and role actions hand over the command's project, or none.
std::string projectOrEmpty() { return utils::GetProjectID().value_or(""); }

std::vector<GenerateCommand> generateRows() {
  const std::string tail = " config.yaml --project myproject";
  return {
      // Always asks for the project and leaves the image to be filled in.
      {"service [path to config file]", {"services"},
       "vorlane-cli generate service" + tail + " --log-level info",
       [] { return GenerateService("", ""); }},
      {"service-route [path to config file]", {"service-routes"},
       "vorlane-cli generate service-route" + tail + " --log-level info",
       [] { return GenerateServiceRoute(projectOrEmpty()); }},
      {"service-role [path to config file]", {"service-roles"},
       "vorlane-cli generate service-role" + tail,
       [] { return GenerateServiceRole(projectOrEmpty()); }},
  };
}

}  // namespace

Kinds GetKinds() { return {GetSubCommands(), generateRows(), {}}; }

}  // namespace vorlane::modules::services
