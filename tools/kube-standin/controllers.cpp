#include "tools/kube-standin/controllers.h"

namespace vorlane::kubestandin {

void Controllers::React(Store&, const Event&) {}

}  // namespace vorlane::kubestandin
