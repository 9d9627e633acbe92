/*
 * Reduces the stored accounts to their IDs and lets the shared prefix chooser pick one, using
 * wording for accounts.
 */
#include "cmd/modules/accounts/accounts.h"
#include "cmd/utils/filter/filter.h"
#include "cmd/utils/log.h"

namespace vorlane::modules::accounts {

// The prefix must already be lower-case; changeChosen lowers it before calling. RunDelete passes
// strictNoMatch as true, RunSet as false.
Result<std::string> filterAccounts(const std::vector<model::Account>& accounts,
                                   const std::string& prefix, bool strictNoMatch) {
  // Checked first so that the chooser is not asked to pick from an empty list.
  if (accounts.empty())
    return Fail(utils::LogError("No account is stored. Add one with `vorlane-cli login`"));
  std::vector<std::string> ids;
  for (const auto& a : accounts) ids.push_back(a.ID);
  return filter::ChooseByPrefix({.question = "Choose the account ID: ",
                                 .noMatch = "Warning! No account found for prefix provided, "
                                            "showing all",
                                 .askSingleMatch = false,
                                 .strictNoMatch = strictNoMatch},
                                prefix, ids);
}

}  // namespace vorlane::modules::accounts
