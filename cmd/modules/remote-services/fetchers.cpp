/*
 * Lists a project's remote services through FetchObjects, driven by one constant description.
 */
#include "cmd/modules/remote-services/remoteservices.h"

namespace vorlane::modules::remoteservices {

namespace {

// Listing uses the path without an id, while api names a single service; the "id" meta entry has
// the same name as its {id} placeholder.
const FetchSpec kServices{
    .kind = "remote services",
    .listPath = "/v1/config/projects/{project}/remote-service/service",
    .api = "/v1/config/projects/{project}/remote-service/service/{id}",
    .meta = {{.meta = "id"}},
    .removeKeys = {"project", "version"},
};

}  // namespace

Result<Objects> GetRemoteServices(const std::string& project, const std::string& type,
                                  const Filter& params) {
  return FetchObjects(kServices, project, type, params);
}

}  // namespace vorlane::modules::remoteservices
