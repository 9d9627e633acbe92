#include "cmd/modules/login/login.h"

namespace vorlane::modules::login {

cli::Commands Commands() { return {}; }

}  // namespace vorlane::modules::login
