// The remote-service kind's row.
#include "cmd/modules/remote-services/remoteservices.h"

namespace vorlane::modules::remoteservices {

// The table is a function-local static, so it is built on the first call and lives until the
// program ends; Kinds can therefore hand out its address. The single meta entry names no item key,
// so the reply's "id" is read under that same name and leaves the item.
const Kind& ServiceKind() {
  static const Kind kind{
      .fetch = {.kind = "remote services",
                .listPath = "/v1/config/projects/{project}/remote-service/service",
                .api = "/v1/config/projects/{project}/remote-service/service/{id}",
                .meta = {{.meta = "id"}},
                .removeKeys = {"project", "version"}},
      .get = {.name = "remote-services", .aliases = {"remote-service"}, .type = "remote-service"},
      .generate = {.use = "remote-service [path to config file]",
                   .aliases = {"remote-services"},
                   .example = "vorlane-cli generate remote-services config.yaml --project "
                              "myproject --log-level info",
                   .type = "remote-services",
                   .generator = generateService},
      .del = {.name = "remote-services",
              .aliases = {"remote-service"},
              .example = "vorlane-cli delete remote-services serviceID --project myproject"},
      .exportAs = {"remote-services", "remote-services"},
  };
  return kind;
}

// Returns pointers, not copies: callers share the one static row and must not free it.
KindList Kinds() { return {&ServiceKind()}; }

Result<Objects> GetRemoteServices(const std::string& project, const std::string& type,
                                  const Filter& params) {
  return FetchKind(ServiceKind(), project, type, params);
}

// The empty string between project and prefix is there because the list path hangs services
// directly under the project, with no parent resource in between.
Status deleteRemoteService(const std::string& project, const std::string& prefix) {
  return DeleteKind(ServiceKind(), project, "", prefix);
}

}  // namespace vorlane::modules::remoteservices
