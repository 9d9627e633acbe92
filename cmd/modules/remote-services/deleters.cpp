/*
 * Deletes a remote service by handing DeleteChosen a description of the kind: GetRemoteServices as
 * the fetcher, "id" as the key and the path to delete.
 */
#include "cmd/modules/remote-services/remoteservices.h"

namespace vorlane::modules::remoteservices {

namespace {

const ChooserDelete kDelete{
    .fetcher = GetRemoteServices,
    .type = "remote-service",
    .idKey = "id",
    .deletePath = "/v1/config/projects/{project}/remote-service/service/{id}",
};

}  // namespace

Status deleteRemoteService(const std::string& project, const std::string& prefix) {
  return DeleteChosen(kDelete, project, "", prefix);
}

}  // namespace vorlane::modules::remoteservices
