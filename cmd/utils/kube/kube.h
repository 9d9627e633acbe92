// The program's Kubernetes API client: the cluster, user and namespace come
// from the same environment and kubeconfig that helm reads, so both reach the
// same cluster; a credential plugin runs through the process seam.
#pragma once

#include <memory>

#include "lib/core/result.h"
#include "lib/kube/client.h"

namespace vorlane::utils {

Result<std::unique_ptr<kube::Client>> NewKubeClient();

}  // namespace vorlane::utils
