// The two patch types helm sends: JSON merge patches (for kinds it does not
// know) and strategic merge patches (built-in kinds: lists merged by key,
// `$patch` and `$setElementOrder` directives, null deletions).
#pragma once

#include <nlohmann/json.hpp>

namespace vorlane::kubestandin {

nlohmann::json MergePatch(const nlohmann::json& target, const nlohmann::json& patch);
nlohmann::json StrategicMergePatch(const nlohmann::json& target, const nlohmann::json& patch);

}  // namespace vorlane::kubestandin
