#include "cmd/modules/areas.h"

namespace vorlane::modules::ingress {

Kinds GetKinds() { return {}; }

}  // namespace vorlane::modules::ingress
