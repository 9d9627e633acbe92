#include "cmd/modules/ingress/ingress.h"

namespace vorlane::modules::ingress {

namespace {

const ChooserDelete kRouteDelete{
    .fetcher = [](const std::string& project, const std::string& type, const Filter& params) {
      return GetIngressRoutes(project, type, params, {});
    },
    .type = "ingress-route",
    .idKey = "id",
    .deletePath = "/v1/config/projects/{project}/routing/ingress/{id}",
};

}  // namespace

Status deleteIngressRoute(const std::string& project, const std::string& prefix) {
  return DeleteChosen(kRouteDelete, project, "", prefix);
}

// The global configuration cannot be deleted, only overwritten: the
// transport's empty body empties it.
Status deleteIngressGlobalConfig(const std::string& project) {
  return SendRequest("POST",
                     FillPath("/v1/config/projects/{project}/routing/ingress/global",
                              {{"project", project}}));
}

}  // namespace vorlane::modules::ingress
