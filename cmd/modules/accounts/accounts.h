#pragma once

#include <string>
#include <vector>

#include "cmd/model/account.h"
#include "cmd/utils/output.h"
#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::modules::accounts {

// The family's ready commands, attached to the root.
cli::Commands Commands();

// What the sub-commands act on; the prefix (the first argument) matches
// account ids case-insensitively.
struct AccountsOptions {
  std::string prefix;
  bool showKeys = false;                          // view only
  utils::Output output = utils::Output::Default;  // view only: the table, YAML or JSON
};
// Reads the options from the arguments and the configuration registry.
AccountsOptions AccountsOptionsFromRegistry(const std::vector<std::string>& args);
// The output formats of view, besides its table.
inline const std::vector<std::string> kViewOutputs = {"yaml", "json"};

Status RunView(const AccountsOptions& opts);
Status RunSet(const AccountsOptions& opts);
Status RunDelete(const AccountsOptions& opts);
// Chooses the selected account's default project (the prefix narrows the choice).
Status RunSetDefaultProject(const AccountsOptions& opts);

// Picks one account id by a lower-case prefix, asking when it is ambiguous. With
// strictNoMatch a prefix that matches nothing never picks the only account by itself (see
// filter::PrefixChoice).
Result<std::string> filterAccounts(const std::vector<model::Account>& accounts,
                                   const std::string& prefix, bool strictNoMatch = false);

}  // namespace vorlane::modules::accounts
