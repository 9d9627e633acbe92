/*
 * Fetches a project's user-management providers by giving FetchObjects a constant description: the
 * list path, the object path and the meta key id, named like the path's placeholder.
 */
#include "cmd/modules/auth/auth.h"

namespace vorlane::modules::auth {

namespace {

const FetchSpec kProviders{
    .kind = "auth providers",
    .listPath = "/v1/config/projects/{project}/user-management/provider",
    .api = "/v1/config/projects/{project}/user-management/provider/{id}",
    .meta = {{.meta = "id"}},
};

}  // namespace

Result<Objects> GetAuthProviders(const std::string& project, const std::string& type,
                                 const Filter& params) {
  return FetchObjects(kProviders, project, type, params);
}

}  // namespace vorlane::modules::auth
