#include "cmd/modules/filestore/filestore.h"

namespace vorlane::modules::filestore {

namespace {

const ChooserDelete kRules{
    .fetcher = GetFileStoreRule,
    .type = "filestore-rule",
    .idKey = "id",
    .deletePath = "/v1/config/projects/{project}/file-storage/rules/{id}",
};

}  // namespace

// One configuration per project: posting the transport's empty body over it
// leaves an empty one.
Status deleteFileStoreConfig(const std::string& project) {
  return SendRequest("POST",
                     FillPath("/v1/config/projects/{project}/file-storage/config/filestore-config",
                              {{"project", project}}));
}

Status deleteFileStoreRule(const std::string& project, const std::string& prefix) {
  return DeleteChosen(kRules, project, "", prefix);
}

}  // namespace vorlane::modules::filestore
