/*
 * Reads a project's file-store resources: the config goes to FetchSingletons with its two path
 * templates, the rules to FetchObjects with a constant row describing them.
 */
#include "cmd/modules/filestore/filestore.h"

namespace vorlane::modules::filestore {

namespace {

// The "id" in meta has the name of the placeholder in the object path, while "name" is listed as a
// key to remove.
const FetchSpec kRules{
    .kind = "file-store rule",
    .listPath = "/v1/config/projects/{project}/file-storage/rules",
    .api = "/v1/config/projects/{project}/file-storage/rules/{id}",
    .meta = {{"id"}},
    .removeKeys = {"name"},
};

}  // namespace

Result<Objects> GetFileStoreConfig(const std::string& project, const std::string& type,
                                   const Filter& params) {
  return FetchSingletons("/v1/config/projects/{project}/file-storage/config",
                         "/v1/config/projects/{project}/file-storage/config/{id}", project, type,
                         params);
}

Result<Objects> GetFileStoreRule(const std::string& project, const std::string& type,
                                 const Filter& params) {
  return FetchObjects(kRules, project, type, params);
}

}  // namespace vorlane::modules::filestore
