#pragma once

#include <string>
#include <vector>

#include "cmd/model/account.h"
#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::modules::accounts {

// The family's ready commands, attached to the root.
cli::Commands Commands();

// The bodies of the sub-commands; prefixes match account ids case-insensitively.
Status listAccounts(const std::string& prefix, bool showKeys);
Status setAccount(const std::string& prefix);
Status deleteAccount(const std::string& prefix);

// Picks one account id by a lower-case prefix, asking when it is ambiguous.
Result<std::string> filterAccounts(const std::vector<model::Account>& accounts,
                                   const std::string& prefix);

}  // namespace vorlane::modules::accounts
