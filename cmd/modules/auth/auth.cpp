#include "cmd/modules/areas.h"

namespace vorlane::modules::auth {

Kinds GetKinds() { return {}; }

}  // namespace vorlane::modules::auth
