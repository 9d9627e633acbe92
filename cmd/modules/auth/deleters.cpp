#include "cmd/modules/auth/auth.h"

namespace vorlane::modules::auth {

namespace {

// The server lists every provider only when asked for id "*", and wants the
// chosen id once more as a query parameter.
const ChooserDelete kDelete{
    .fetcher = GetAuthProviders,
    .type = "auth-provider",
    .idKey = "id",
    .wildcardWithoutParent = true,
    .deletePath = "/v1/config/projects/{project}/user-management/provider/{id}",
    .query = [](const std::string&, const std::string& id) {
      return transport::Params{{"id", id}};
    },
};

}  // namespace

Status deleteAuthProvider(const std::string& project, const std::string& prefix) {
  return DeleteChosen(kDelete, project, "", prefix);
}

}  // namespace vorlane::modules::auth
