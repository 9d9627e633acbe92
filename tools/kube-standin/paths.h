// What a resource path names: the kind, the namespace, the object and the
// subresource of /api/v1/... and /apis/G/V/... paths.
#pragma once

#include <optional>
#include <string>

#include "tools/kube-standin/kinds.h"

namespace vorlane::kubestandin {

struct Target {
  const Kind* kind = nullptr;
  std::string ns;
  std::string name;         // "" for the collection
  std::string subresource;  // "" or "status"
};

// `rest` is the path after the group version ("namespaces/db/pods/x");
// nullopt when it names nothing served.
std::optional<Target> ParseTarget(const std::string& group, const std::string& version,
                                  const std::string& rest);

}  // namespace vorlane::kubestandin
