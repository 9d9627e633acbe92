// The auth-provider kind's row.
#include "cmd/modules/auth/auth.h"

namespace vorlane::modules::auth {

// The server lists every provider for deletion only when asked for id "*",
// and wants the chosen id once more as a query parameter.
const Kind& ProviderKind() {
  // Built on the first call and kept until the program ends, so the returned reference and the
  // pointer that Kinds() hands out stay valid for callers that store them.
  static const Kind kind{
      .fetch = {.kind = "auth providers",
                .listPath = "/v1/config/projects/{project}/user-management/provider",
                .api = "/v1/config/projects/{project}/user-management/provider/{id}",
                .meta = {{.meta = "id"}}},
      .get = {.name = "auth-providers", .aliases = {"auth-provider"}, .type = "auth-provider"},
      .generate = {.use = "auth-provider [path to config file]",
                   .aliases = {"auth-providers"},
                   .example = "vorlane-cli generate auth-provider config.yaml --project "
                              "myproject --log-level info",
                   .type = "auth-providers",
                   .generator = generateUserManagement},
      .del = {.name = "auth-provider",
              .aliases = {"auth-providers"},
              .example = "vorlane-cli delete auth-provider providerID --project myproject"},
      .deleteBy = {.wildcardWithoutParent = true, .queryKeys = true},
      .exportAs = {"auth-providers", "auth-providers"},
  };
  return kind;
}

// The list holds a pointer to the static row, not a copy; callers must not delete it.
KindList Kinds() { return {&ProviderKind()}; }

Result<Objects> GetAuthProviders(const std::string& project, const std::string& type,
                                 const Filter& params) {
  // The type comes from the caller and is passed on as it is; the row's own .get.type is not read
  // here.
  return FetchKind(ProviderKind(), project, type, params);
}

// The empty third argument stands where the database deleters pass their alias: a provider sits
// directly under its project, so only the prefix can narrow the choice.
Status deleteAuthProvider(const std::string& project, const std::string& prefix) {
  return DeleteKind(ProviderKind(), project, "", prefix);
}

}  // namespace vorlane::modules::auth
