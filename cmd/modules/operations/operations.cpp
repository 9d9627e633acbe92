#include "cmd/modules/operations/operations.h"

namespace vorlane::modules::operations {

cli::Commands Commands() { return {}; }

}  // namespace vorlane::modules::operations
