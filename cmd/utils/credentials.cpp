/*
 * Reads and writes the accounts file, which holds the stored accounts and the id of the selected
 * one. Text is parsed from YAML into a JSON value and from there into a Credential, and writing
 * goes the opposite way. StoreCredentials and RemoveAccount hold an AccountsLock from before the
 * read until after the write, so that two processes cannot overwrite each other's changes.
 * GetCredentials and getSelectedAccount only read and take no lock.
 */
#include "cmd/utils/credentials.h"

#include <nlohmann/json.hpp>

#include "cmd/utils/file/file.h"
#include "cmd/utils/hint.h"
#include "cmd/utils/log.h"
#include "cmd/utils/paths.h"
#include "lib/yaml/yaml.h"

namespace vorlane::utils {

namespace {

using model::Account;
using model::Credential;
using nlohmann::json;

// Only the owner may read or write the file, because it contains the accounts' keys.
constexpr uint32_t kAccountsFileMode = 0600;

json accountToJson(const Account& a) {
  return {{"id", a.ID},
          {"username", a.UserName},
          {"key", a.Key},
          {"serverurl", a.ServerURL},
          {"defaultProject", a.DefaultProject}};
}

// A scalar read into a text field keeps its text; a missing key or null is empty.
Result<std::string> textField(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::string();
  if (it->is_string()) return it->get<std::string>();
  // An unquoted value such as 42 or true is read by YAML as a number or a boolean; here it becomes
  // the text "42" or "true".
  if (it->is_boolean() || it->is_number()) return it->dump();
  return Fail(std::string("the value of ") + key + " is not a text");
}

Result<Account> accountFromJson(const json& v) {
  // An empty list entry becomes an empty account and is not an error, so one stray dash does not
  // make the file unusable.
  if (v.is_null()) return Account{};
  if (!v.is_object()) return Fail("an entry of accounts is not a mapping");
  Account a;
  auto set = [&](std::string& field, const char* key) -> Status {
    auto t = textField(v, key);
    if (!t) return Fail(t.error());
    field = std::move(*t);
    return Ok();
  };
  VORLANE_TRY(set(a.ID, "id"));
  VORLANE_TRY(set(a.UserName, "username"));
  VORLANE_TRY(set(a.Key, "key"));
  VORLANE_TRY(set(a.ServerURL, "serverurl"));
  VORLANE_TRY(set(a.DefaultProject, "defaultProject"));
  return a;
}

Result<Credential> credentialFromJson(const json& root) {
  Credential c;
  // A document without content gives a Credential without accounts.
  if (root.is_null()) return c;
  if (!root.is_object()) return Fail("the document is not a mapping");
  if (auto it = root.find("accounts"); it != root.end() && !it->is_null()) {
    if (!it->is_array()) return Fail("accounts is not a list");
    for (const auto& item : *it) {
      auto a = accountFromJson(item);
      if (!a) return Fail(a.error());
      c.Accounts.push_back(std::move(*a));
    }
  }
  auto selected = textField(root, "selectedAccount");
  if (!selected) return Fail(selected.error());
  c.SelectedAccount = std::move(*selected);
  return c;
}

// Depth of nested AccountsLock holders in this process and the lock file's descriptor.
int lockDepth = 0;
int lockFd = -1;

}  // namespace

std::string CredentialToYaml(const Credential& credential) {
  json accounts = json::array();
  for (const auto& a : credential.Accounts) accounts.push_back(accountToJson(a));
  return yaml::Emit(
      json{{"accounts", std::move(accounts)}, {"selectedAccount", credential.SelectedAccount}});
}

Result<Credential> CredentialFromYaml(std::string_view text, const std::string& path) {
  auto parsed = yaml::Parse(text);
  if (!parsed)
    return Fail("accounts file " + path + " cannot be parsed: " + parsed.error().message);
  auto c = credentialFromJson(*parsed);
  if (!c) return Fail("accounts file " + path + " is not valid: " + c.error().message);
  return c;
}

Result<AccountsLock> AccountsLock::Acquire() {
  // Only the outermost holder takes the file lock; nested ones just raise the count. The lock is
  // on a file of its own, so it can be held before the accounts file exists.
  if (lockDepth == 0) {
    std::string dir = GetVorlaneDirectory();
    if (auto made = CreateDirIfNotExist(dir); !made) {
      return Fail("cannot lock the accounts file: " + made.error().message);
    }
    auto fd = file::File().Lock(dir + "/accounts.lock");
    if (!fd) return Fail("cannot lock the accounts file: " + fd.error().message);
    lockFd = *fd;
  }
  // Raised only after the lock was obtained, so a failed attempt leaves the count at 0 and the
  // next call tries again.
  ++lockDepth;
  return AccountsLock();
}

AccountsLock::~AccountsLock() {
  if (!held_) return;
  // With two nested holders the inner one lowers the count from 2 to 1 and the file stays locked;
  // the outer one reaches 0 and closes it.
  if (--lockDepth == 0) {
    (void)file::File().Close(lockFd);
    lockFd = -1;
  }
}

Result<Credential> GetCredentials() {
  std::string path = getAccountConfigPath();
  auto text = file::File().ReadFile(path);
  if (!text) {
    // The hint is meant for a missing file only; one that cannot be read for another reason gets
    // just the error.
    if (file::File().IsNotExist(text.error())) SetNoAccountHint();
    LogAt(Level::Error,
          "error getting credential unable to read accounts config file - " + text.error().message);
    return Fail(text.error());
  }
  auto c = CredentialFromYaml(*text, path);
  if (!c) {
    LogAt(Level::Error, "error getting credential unable to unmarshal accounts config file - " +
                            c.error().message);
    return Fail(c.error());
  }
  return c;
}

Result<Account> getSelectedAccount() {
  auto c = GetCredentials();
  if (!c) return Fail(c.error());
  if (c->Accounts.empty()) {
    SetNoAccountHint();
    return Fail("No accounts found, Add an account by created a vorlane cluster");
  }
  // Stays empty when no stored id equals the selected one, and is then returned as a success.
  // Callers can meet this after RemoveAccount, which clears the selection.
  Account found;
  for (const auto& a : c->Accounts)
    if (a.ID == c->SelectedAccount) found = a;
  return found;
}

Status StoreCredentials(const Account& account) {
  auto lock = AccountsLock::Acquire();
  if (!lock) {
    auto e = lock.error();
    LogAt(Level::Error,
          "error in checking credentials unable to create accounts yaml file - " + e.message);
    return Fail(e);
  }
  auto& fs = file::File();
  std::string path = getAccountConfigPath();
  auto text = fs.ReadFile(path);
  // Only a file that does not exist may be started afresh. Every other read error goes on to the
  // check below and leaves the file alone.
  if (!text && fs.IsNotExist(text.error())) {
    Credential fresh{{account}, account.ID};
    if (auto w = GenerateAccountsFile(fresh); !w) {
      LogAt(Level::Error, "error in checking credentials unable to create accounts yaml file - " +
                              w.error().message);
      return w;
    }
    return Ok();
  }
  // Stored accounts must never be lost: a file that is there but unusable stays as it is.
  const std::string untouched = "; it was left unchanged, repair or remove it and try again";
  if (!text) return Fail("cannot update the accounts file: " + text.error().message + untouched);
  auto c = CredentialFromYaml(*text, path);
  if (!c) return Fail(c.error().message + untouched);

  bool replaced = false;
  // An account with the same id is replaced in its place, so the order of the list is kept; a new
  // one goes to the end.
  for (auto& stored : c->Accounts) {
    if (stored.ID == account.ID) {
      stored = account;
      replaced = true;
      break;
    }
  }
  if (!replaced) c->Accounts.push_back(account);
  c->SelectedAccount = account.ID;
  if (auto w = GenerateAccountsFile(*c); !w) {
    LogAt(Level::Error, "error in checking credentials unable to update accounts yaml file - " +
                            w.error().message);
    return w;
  }
  return Ok();
}

// The caller must hold the AccountsLock. Without it, the cleanup below could delete the copy
// another process is still writing.
Status GenerateAccountsFile(const Credential& credential) {
  std::string data = CredentialToYaml(credential);
  if (auto made = CreateDirIfNotExist(GetVorlaneDirectory()); !made) {
    LogError("error in generating yaml file unable to create vorlane cli directory - " +
             made.error().message);
    return made;
  }
  // Every writer holds the accounts lock, so copies left now are from a killed one; each
  // holds every key.
  file::RemoveStaleCopies(getAccountConfigPath());
  return file::WriteFileAtomic(getAccountConfigPath(), data, kAccountsFileMode);
}

Status RemoveAccount(const std::string& name) {
  auto lock = AccountsLock::Acquire();
  if (!lock) return Fail(lock.error());
  auto c = GetCredentials();
  if (!c) return Fail(c.error());
  bool matched = false;
  std::vector<Account> kept;
  for (auto& a : c->Accounts) {
    auto cut = a.ID.find("--");
    // Compares the part of the id before its first "--", or the whole id if it has none. The name
    // "prod" removes both "prod" and "prod--a", while a name that itself contains "--" matches
    // nothing.
    if ((cut == std::string::npos ? a.ID : a.ID.substr(0, cut)) == name) {
      matched = true;
    } else {
      kept.push_back(std::move(a));
    }
  }
  // An unknown name counts as done: the file is not written and the selection stays.
  if (!matched) return Ok();
  c->Accounts = std::move(kept);
  // The selection is cleared after any removal, even if it named an account that is kept.
  c->SelectedAccount.clear();
  return GenerateAccountsFile(*c);
}

}  // namespace vorlane::utils
