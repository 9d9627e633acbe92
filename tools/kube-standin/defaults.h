// What the server fills in on create: the fields clients such as helm's
// --wait read back (a Deployment's replicas and strategy, a Service's
// clusterIP, a Pod's phase, a Secret's type and data).
#pragma once

#include <nlohmann/json.hpp>

#include "tools/kube-standin/kinds.h"

namespace vorlane::kubestandin {

// `serial` numbers allocations such as cluster IPs.
void ApplyDefaults(const Kind& kind, nlohmann::json& object, long serial);

}  // namespace vorlane::kubestandin
