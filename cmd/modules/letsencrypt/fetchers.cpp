#include "cmd/modules/letsencrypt/letsencrypt.h"

namespace vorlane::modules::letsencrypt {

namespace {

const FetchSpec kConfig{
    .kind = "Let's Encrypt configurations",
    .listPath = "/v1/config/projects/{project}/letsencrypt/config",
    .api = "/v1/config/projects/{project}/letsencrypt/config/{id}",
    .removeKeys = {"id"},
};

}  // namespace

Result<Objects> GetLetsEncryptDomain(const std::string& project, const std::string& type,
                                     const Filter& params) {
  auto objects = FetchObjects(kConfig, project, type, params);
  if (!objects) return objects;
  // The server's own id is not the one apply posts to.
  for (auto& o : *objects) o.Meta["id"] = "letsencrypt";
  return objects;
}

}  // namespace vorlane::modules::letsencrypt
