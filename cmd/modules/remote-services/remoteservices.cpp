// The remote-service rows of get, generate and delete.
#include "cmd/modules/remote-services/remoteservices.h"

#include "cmd/modules/areas.h"

namespace vorlane::modules::remoteservices {

Kinds GetKinds() {
  auto remoteServicesAutoCompleteFun = MetaCompletion(GetRemoteServices, "remote-service", "id");
  return {
      .get = {{
          .name = "remote-services",
          .aliases = {"remote-service"},
          .type = "remote-service",
          .args = ArgRule::One,
          .fetcher = GetRemoteServices,
          .completion = remoteServicesAutoCompleteFun,
      }},
      .generate = {{
          .use = "remote-service [path to config file]",
          .aliases = {"remote-services"},
          .example = "vorlane-cli generate remote-services config.yaml --project myproject "
                     "--log-level info",
          .generator = generateService,
      }},
      .del = {{
          .name = "remote-services",
          .aliases = {"remote-service"},
          .example = "vorlane-cli delete remote-services serviceID --project myproject",
          .args = DeleteArgs::Prefix,
          .deleter = [](const std::string& project, const std::string&,
                        const std::string& prefix) { return deleteRemoteService(project, prefix); },
          .completion = remoteServicesAutoCompleteFun,
      }},
  };
}

}  // namespace vorlane::modules::remoteservices
