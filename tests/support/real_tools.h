// Where the real platform programs are for tests that compare the program
// with them: the variable VORLANE_<NAME> (VORLANE_KUBECTL, VORLANE_HELM) first,
// then the project's tools directory build/tools/bin. Tests skip without one.
#pragma once

#include <optional>
#include <string>

namespace vorlane::testing {

// The path of an executable `name` ("kubectl", "helm"), or nullopt.
std::optional<std::string> FindRealTool(const std::string& name);

}  // namespace vorlane::testing
