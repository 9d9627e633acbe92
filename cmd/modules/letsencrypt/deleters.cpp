#include "cmd/modules/letsencrypt/letsencrypt.h"

namespace vorlane::modules::letsencrypt {

// The configuration cannot be deleted, only overwritten: the transport's
// empty body empties it.
Status deleteLetsencryptDomains(const std::string& project) {
  return SendRequest("POST", FillPath("/v1/config/projects/{project}/letsencrypt/config/{id}",
                                      {{"project", project}, {"id", "letsencrypt"}}));
}

}  // namespace vorlane::modules::letsencrypt
