#include "cmd/modules/areas.h"

namespace vorlane::modules::project {

Kinds GetKinds() { return {}; }

}  // namespace vorlane::modules::project
