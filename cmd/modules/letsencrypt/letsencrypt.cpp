#include "cmd/modules/areas.h"

namespace vorlane::modules::letsencrypt {

Kinds GetKinds() { return {}; }

}  // namespace vorlane::modules::letsencrypt
