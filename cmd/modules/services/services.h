// Runner resources: services, service routes, service roles and secrets.
#pragma once

#include <string>
#include <vector>

#include "cmd/modules/kind.h"

namespace vorlane::modules::services {

// The kinds' rows, in the order of the commands; none has a delete command.
KindList Kinds();
const Kind& ServiceKind();
const Kind& RouteKind();
const Kind& RoleKind();
const Kind& SecretKind();

// Fetchers (project, type name, filter) as `get`, `get all` and `logs` use them.
Result<Objects> GetServices(const std::string& project, const std::string& type,
                            const Filter& params);
// One object per route set, in the order each set's id first appears.
Result<Objects> GetServicesRoutes(const std::string& project, const std::string& type,
                                  const Filter& params);
Result<Objects> GetServicesRole(const std::string& project, const std::string& type,
                                const Filter& params);
Result<Objects> GetServicesSecrets(const std::string& project, const std::string& type,
                                   const Filter& params);

// Generators: ask their questions and build one object, nothing else. An
// empty project makes them ask for it. The image name "auto" is made from the
// project's docker registry; any other value is written as it is.
Result<SpecObject> GenerateService(const std::string& project, const std::string& imageName);
Result<SpecObject> GenerateServiceRoute(const std::string& project);
Result<SpecObject> GenerateServiceRole(const std::string& project);

// Whether the text is a DNS-1123 subdomain, the form service ids must take.
bool IsDNS1123Subdomain(const std::string& text);

}  // namespace vorlane::modules::services
