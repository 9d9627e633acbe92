// Instant controllers, so that waits on workloads can be tested: a
// Deployment gets a ReplicaSet, a ReplicaSet or StatefulSet its Pods (Pending,
// then Running and ready), a Job completes. A workload or pod annotated
// `standin.vorlane.dev/never-ready: "true"` stays Pending.
#pragma once

#include "tools/kube-standin/store.h"

namespace vorlane::kubestandin {

class Controllers {
 public:
  static void React(Store& store, const Event& event);
};

}  // namespace vorlane::kubestandin
