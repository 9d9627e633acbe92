#include "cmd/modules/areas.h"

namespace vorlane::modules::filestore {

Kinds GetKinds() { return {}; }

}  // namespace vorlane::modules::filestore
