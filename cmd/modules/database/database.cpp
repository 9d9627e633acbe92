#include "cmd/modules/areas.h"

namespace vorlane::modules::database {

Kinds GetKinds() { return {}; }

}  // namespace vorlane::modules::database
