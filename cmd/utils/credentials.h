// The accounts file: every stored login and which one is selected.
#pragma once

#include <string>
#include <string_view>

#include "cmd/model/account.h"
#include "lib/core/result.h"

namespace vorlane::utils {

// Reads and parses the accounts file; a missing file is an error.
Result<model::Credential> GetCredentials();
// The selected account; all fields empty when the selection names no stored account.
Result<model::Account> getSelectedAccount();
// Adds the account, or replaces the one with the same id in place, and selects it.
Status StoreCredentials(const model::Account& account);
// Writes the whole record (mode 0600), creating the state directory when missing.
Status GenerateAccountsFile(const model::Credential& credential);
// Removes every account of the cluster `name` (id "name" or "name--...") and
// clears the selection.
Status RemoveAccount(const std::string& name);

// The file's text form and back; the parse error names `path`.
std::string CredentialToYaml(const model::Credential& credential);
Result<model::Credential> CredentialFromYaml(std::string_view text, const std::string& path);

// Serialises read-modify-write cycles of the accounts file between processes:
// while one is held, no other process changes the file. Taking it again in the
// same process nests.
class AccountsLock {
 public:
  static Result<AccountsLock> Acquire();
  AccountsLock(AccountsLock&& other) noexcept : held_(other.held_) { other.held_ = false; }
  AccountsLock& operator=(AccountsLock&&) = delete;
  ~AccountsLock();

 private:
  AccountsLock() : held_(true) {}
  bool held_;
};

}  // namespace vorlane::utils
