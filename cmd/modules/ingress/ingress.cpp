// The ingress rows of get, generate and delete.
#include "cmd/modules/ingress/ingress.h"

#include "cmd/modules/areas.h"
#include "lib/cli/registry.h"

namespace vorlane::modules::ingress {

namespace {

Result<Objects> allRoutes(const std::string& project, const std::string& type,
                          const Filter& params) {
  return GetIngressRoutes(project, type, params, {});
}

// Only this get command reads the --filter flag of the get group.
Result<Objects> filteredRoutes(const std::string& project, const std::string& type,
                               const Filter& params) {
  return GetIngressRoutes(project, type, params, cli::Registry::Get().GetStringList("filter"));
}

Result<Objects> global(const std::string& project, const std::string& type, const Filter&) {
  return GetIngressGlobal(project, type);
}

}  // namespace

Kinds GetKinds() {
  auto ingressRoutesAutoCompleteFun = MetaCompletion(allRoutes, "ingress-route", "id");
  const std::string tail = " config.yaml --project myproject --log-level info";
  return {
      .get = {{.name = "ingress-routes", .aliases = {"ingress-route"}, .type = "ingress-route",
               .args = ArgRule::One, .fetcher = filteredRoutes,
               .completion = ingressRoutesAutoCompleteFun},
              {.name = "ingress-global", .type = "ingress-global", .args = ArgRule::None,
               .fetcher = global}},
      .generate = {{.use = "ingress-route [path to config file]", .aliases = {"ingress-routes"},
                    .example = "vorlane-cli generate ingress-route" + tail,
                    .generator = generateIngressRouting, .capitalisedArgError = true},
                   {.use = "ingress-global [path to config file]",
                    .example = "vorlane-cli generate ingress-global" + tail,
                    .generator = generateIngressGlobal, .capitalisedArgError = true}},
      .del = {{.name = "ingress-routes", .aliases = {"ingress-route"},
               .example = "vorlane-cli delete ingress-routes routeID --project myproject",
               .args = DeleteArgs::Prefix,
               .deleter = [](const std::string& project, const std::string&,
                             const std::string& prefix) { return deleteIngressRoute(project, prefix); },
               .completion = ingressRoutesAutoCompleteFun},
              {.name = "ingress-global",
               .example = "vorlane-cli delete ingress-global --project myproject",
               .args = DeleteArgs::None,
               .deleter = [](const std::string& project, const std::string&, const std::string&) {
                 return deleteIngressGlobalConfig(project);
               }}},
  };
}

}  // namespace vorlane::modules::ingress
