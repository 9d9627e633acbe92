// `get all`: the whole project into nineteen numbered files, in the order apply sends them.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cmd/modules/areas.h"
#include "cmd/modules/auth/auth.h"
#include "cmd/modules/config_file.h"
#include "cmd/modules/database/database.h"
#include "cmd/modules/eventing/eventing.h"
#include "cmd/modules/filestore/filestore.h"
#include "cmd/modules/ingress/ingress.h"
#include "cmd/modules/letsencrypt/letsencrypt.h"
#include "cmd/modules/project/project.h"
#include "cmd/modules/remote-services/remoteservices.h"
#include "cmd/modules/services/services.h"
#include "cmd/utils/file/file.h"
#include "cmd/utils/log.h"

namespace vorlane::modules {

namespace {

using ExportFetcher = std::function<Result<Objects>(const std::string& project,
                                                    const std::string& type)>;

struct ExportStep {
  const char* prefix;
  const char* name;
  const char* type;  // several differ from the get commands' type names
  ExportFetcher fetch;
};

// The common fetcher shape, asked for everything.
ExportFetcher all(Fetcher fetcher) {
  return [fetcher = std::move(fetcher)](const std::string& project, const std::string& type) {
    return fetcher(project, type, {});
  };
}

const std::vector<ExportStep>& exportSteps() {
  static const std::vector<ExportStep> steps = {
      {"01", "projects", "project", all(project::GetProjectConfig)},
      {"02", "secrets", "secret", all(services::GetServicesSecrets)},
      {"03", "db-configs", "db-config", all(database::GetDbConfig)},
      {"04", "db-rules", "db-rules", all(database::GetDbRule)},
      {"05", "db-schemas", "db-schema", all(database::GetDbSchema)},
      {"06", "db-prepared-query", "db-prepared-query", all(database::GetDbPreparedQuery)},
      {"07", "filestore-config", "filestore-configs", all(filestore::GetFileStoreConfig)},
      {"08", "filestore-rules", "filestore-rule", all(filestore::GetFileStoreRule)},
      {"09", "eventing-configs", "eventing-config", all(eventing::GetEventingConfig)},
      {"10", "eventing-triggers", "eventing-triggers", all(eventing::GetEventingTrigger)},
      {"11", "eventing-rules", "eventing-rule", all(eventing::GetEventingSecurityRule)},
      {"12", "eventing-schemas", "eventing-schema", all(eventing::GetEventingSchema)},
      {"13", "remote-services", "remote-services", all(remoteservices::GetRemoteServices)},
      {"14", "services", "service", all(services::GetServices)},
      {"15", "service-routes", "service-route", all(services::GetServicesRoutes)},
      {"16", "ingress-global", "ingress-global", ingress::GetIngressGlobal},
      {"17", "ingress-routes", "ingress-routes",
       [](const std::string& project, const std::string& type) {
         return ingress::GetIngressRoutes(project, type, {}, {});
       }},
      {"18", "auth-providers", "auth-providers", all(auth::GetAuthProviders)},
      {"19", "letsencrypt", "letsencrypt", all(letsencrypt::GetLetsEncryptDomain)},
  };
  return steps;
}

Status enterDirectory(const std::string& dir) {
  VORLANE_TRY(file::File().MkdirAll(dir, 0777));
  if (::chdir(dir.c_str()) != 0) return Fail("chdir " + dir + ": " + std::strerror(errno), errno);
  return Ok();
}

Status getAllProjects(cli::Command&, const std::vector<std::string>& args) {
  auto project = RequireProject();
  if (!project) return Fail(project.error());
  if (args.empty())
    return Fail(utils::LogError("Directory not specified as an arguement to store config files"));
  VORLANE_TRY(enterDirectory(args[0]));
  for (const auto& step : exportSteps()) {
    auto objects = step.fetch(*project, step.type);
    if (!objects) return Fail(objects.error());
    VORLANE_TRY(createConfigFile(step.prefix, step.name, *objects));
  }
  return Ok();
}

}  // namespace

GetCommand GetAllCommand() {
  GetCommand g;
  g.name = "all";
  g.shortHelp = "Gets entire project config";
  g.action = getAllProjects;
  return g;
}

}  // namespace vorlane::modules
