#include "cmd/modules/areas.h"

namespace vorlane::modules::eventing {

Kinds GetKinds() { return {}; }

}  // namespace vorlane::modules::eventing
