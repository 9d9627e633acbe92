// Remote services: external HTTP services registered with a project by name.
#pragma once

#include <string>

#include "cmd/modules/kind.h"

namespace vorlane::modules::remoteservices {

// The kind's rows.
KindList Kinds();
const Kind& ServiceKind();

// The fetcher: meta "id" from the service's id; id, project and version leave spec.
Result<Objects> GetRemoteServices(const std::string& project, const std::string& type,
                                  const Filter& params);
// Asks for the project, the service's name and URL, then endpoints until "n".
Result<SpecObject> generateService();
// Lets the user choose a service (narrowed by prefix) and deletes it.
Status deleteRemoteService(const std::string& project, const std::string& prefix);

}  // namespace vorlane::modules::remoteservices
