#include "cmd/modules/accounts/accounts.h"

namespace vorlane::modules::accounts {

cli::Commands Commands() { return {}; }

}  // namespace vorlane::modules::accounts
