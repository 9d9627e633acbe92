// Stored logins and the server's small reply records.
#pragma once

#include <string>
#include <vector>

namespace vorlane::model {

struct Account {
  std::string ID;
  std::string UserName;
  std::string Key;
  std::string ServerURL;
  std::string DefaultProject;

  bool operator==(const Account&) const = default;
};

// The root record of the accounts file.
struct Credential {
  std::vector<Account> Accounts;
  std::string SelectedAccount;
};

struct LoginResponse {
  std::string Token;
  std::string Error;
};

// One entry of the server's project list.
struct Projects {
  std::string Name;
  std::string ID;
};

}  // namespace vorlane::model
