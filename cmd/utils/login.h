// The login exchange: a user name and an access key for a bearer token.
#pragma once

#include <string>

#include "cmd/model/account.h"
#include "lib/core/result.h"

namespace vorlane::utils {

// One login with the account's server ("/v1/config/login?cli=true"); only
// status 200 succeeds, an empty token included.
Result<model::LoginResponse> login(const model::Account& account);

struct SignedIn {
  model::Account account;
  std::string token;
};
// Signs in afresh with the selected account.
Result<SignedIn> LoginWithSelectedAccount();

}  // namespace vorlane::utils
