// Auth providers: the project's user-management providers.
#pragma once

#include <string>

#include "cmd/modules/kind.h"

namespace vorlane::modules::auth {

// The kind's rows.
KindList Kinds();
const Kind& ProviderKind();

// The fetcher: one object per provider, meta "id" from the provider's id.
Result<Objects> GetAuthProviders(const std::string& project, const std::string& type,
                                 const Filter& params);
// Asks for the project and the provider name; the provider is enabled.
Result<SpecObject> generateUserManagement();
// Lets the user choose a provider (narrowed by prefix) and deletes it.
Status deleteAuthProvider(const std::string& project, const std::string& prefix);

}  // namespace vorlane::modules::auth
