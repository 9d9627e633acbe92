// The server's checks of an object before it is stored: names and the keys
// of ConfigMap and Secret data. A failure is the 422 Invalid Status.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "tools/kube-standin/kinds.h"
#include "tools/kube-standin/status.h"

namespace vorlane::kubestandin {

std::optional<Failure> Validate(const Kind& kind, const nlohmann::json& object);

}  // namespace vorlane::kubestandin
