#include "cmd/modules/accounts/accounts.h"
#include "cmd/utils/input/input.h"
#include "cmd/utils/log.h"
#include "lib/core/strings.h"

namespace vorlane::modules::accounts {

Result<std::string> filterAccounts(const std::vector<model::Account>& accounts,
                                   const std::string& prefix) {
  if (accounts.empty())
    return Fail(utils::LogError("No account is stored. Add one with `vorlane-cli login`"));
  std::vector<std::string> ids, matches;
  for (const auto& a : accounts) {
    ids.push_back(a.ID);
    if (!prefix.empty() && ToLower(a.ID).starts_with(prefix)) matches.push_back(a.ID);
  }
  auto ask = [](std::vector<std::string> options) {
    std::string def = options.front();
    return input::AskString(
        input::Question::Select("Choose the account ID: ", std::move(options), def));
  };
  if (matches.size() == 1) return matches.front();
  if (matches.size() > 1) return ask(std::move(matches));
  if (ids.size() == 1) return ids.front();
  if (!prefix.empty()) utils::LogInfo("Warning! No account found for prefix provided, showing all");
  return ask(std::move(ids));
}

}  // namespace vorlane::modules::accounts
