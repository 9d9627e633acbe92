// The Let's Encrypt configuration: one per project.
#pragma once

#include <string>

#include "cmd/modules/kind.h"

namespace vorlane::modules::letsencrypt {

// The kind's rows.
KindList Kinds();
const Kind& DomainKind();

// The fetcher: every reply item less "id", with the fixed meta id "letsencrypt".
Result<Objects> GetLetsEncryptDomain(const std::string& project, const std::string& type,
                                     const Filter& params);
// Asks for the whitelisted domains, the e-mail address and the project.
Result<SpecObject> generateLetsEncryptDomain();
// Replaces the project's configuration with an empty one.
Status deleteLetsencryptDomains(const std::string& project);

}  // namespace vorlane::modules::letsencrypt
