// The auth-provider rows of get, generate and delete.
#include "cmd/modules/auth/auth.h"

#include "cmd/modules/areas.h"

namespace vorlane::modules::auth {

Kinds GetKinds() {
  auto authProvidersAutoCompleteFunc = MetaCompletion(GetAuthProviders, "auth-provider", "id");
  return {
      .get = {{
          .name = "auth-providers",
          .aliases = {"auth-provider"},
          .type = "auth-provider",
          .args = ArgRule::One,
          .fetcher = GetAuthProviders,
          .completion = authProvidersAutoCompleteFunc,
      }},
      .generate = {{
          .use = "auth-provider [path to config file]",
          .aliases = {"auth-providers"},
          .example = "vorlane-cli generate auth-provider config.yaml --project myproject "
                     "--log-level info",
          .generator = generateUserManagement,
      }},
      .del = {{
          .name = "auth-provider",
          .aliases = {"auth-providers"},
          .example = "vorlane-cli delete auth-provider providerID --project myproject",
          .args = DeleteArgs::Prefix,
          .deleter = [](const std::string& project, const std::string&,
                        const std::string& prefix) { return deleteAuthProvider(project, prefix); },
          .completion = authProvidersAutoCompleteFunc,
      }},
  };
}

}  // namespace vorlane::modules::auth
