#include "cmd/modules/areas.h"

namespace vorlane::modules::remoteservices {

Kinds GetKinds() { return {}; }

}  // namespace vorlane::modules::remoteservices
