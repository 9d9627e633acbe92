#include <algorithm>

#include "cmd/modules/accounts/accounts.h"
#include "cmd/utils/credentials.h"
#include "cmd/utils/log.h"
#include "lib/core/strings.h"

namespace vorlane::modules::accounts {

namespace {

using model::Credential;

// Chooses first (the question may take a while), then applies the change to a
// fresh read under the lock so that no concurrent change is lost.
Status changeChosen(const std::string& prefix, bool strictNoMatch,
                    const std::function<Status(Credential&, const std::string&)>& change) {
  auto c = utils::GetCredentials();
  if (!c) return Fail(c.error());
  auto chosen = filterAccounts(c->Accounts, ToLower(prefix), strictNoMatch);
  if (!chosen) return Fail(chosen.error());

  auto lock = utils::AccountsLock::Acquire();
  if (!lock) return Fail(utils::LogError("Couldn't update accounts.yaml file", lock.error()));
  auto fresh = utils::GetCredentials();
  if (!fresh) return Fail(fresh.error());
  bool present = std::any_of(fresh->Accounts.begin(), fresh->Accounts.end(),
                             [&](const model::Account& a) { return a.ID == *chosen; });
  if (!present) return Fail(utils::LogError("The account (" + *chosen + ") is no longer stored"));
  VORLANE_TRY(change(*fresh, *chosen));
  if (auto w = utils::GenerateAccountsFile(*fresh); !w)
    return Fail(utils::LogError("Couldn't update accounts.yaml file", w.error()));
  return Ok();
}

}  // namespace

Status RunSet(const AccountsOptions& opts) {
  return changeChosen(opts.prefix, false, [](Credential& c, const std::string& id) -> Status {
    c.SelectedAccount = id;
    return Ok();
  });
}

Status RunDelete(const AccountsOptions& opts) {
  // A delete retried by a script must not take whatever account is left.
  return changeChosen(opts.prefix, true, [](Credential& c, const std::string& id) -> Status {
    if (id == c.SelectedAccount) {
      return Fail(utils::LogError(
          "Chosen account cannot be deleted. Use vorlane-cli accounts set to change the selected "
          "account"));
    }
    std::erase_if(c.Accounts, [&](const model::Account& a) { return a.ID == id; });
    return Ok();
  });
}

}  // namespace vorlane::modules::accounts
