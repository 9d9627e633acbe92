#include "cmd/modules/areas.h"

namespace vorlane::modules::services {

Kinds GetKinds() { return {}; }

}  // namespace vorlane::modules::services
