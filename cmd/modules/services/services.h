// Runner resources: services, service routes, service roles and secrets.
#pragma once

#include <string>
#include <vector>

#include "cmd/modules/resource.h"

namespace vorlane::modules::services {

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

// Completion of the get commands' arguments.
cli::CompletionFunc servicesAutoCompleteFun();
cli::CompletionFunc serviceRoutesAutoCompleteFun();
cli::CompletionFunc serviceRolesAutoCompleteFun();
cli::CompletionFunc secretsAutoCompleteFun();

// The four get commands' rows, joined to `get` through GetKinds().
std::vector<GetCommand> GetSubCommands();

}  // namespace vorlane::modules::services
