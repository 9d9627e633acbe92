#include <cstdio>

#include "cmd/modules/accounts/accounts.h"
#include "cmd/utils/credentials.h"
#include "cmd/utils/log.h"
#include "lib/table/table.h"

namespace vorlane::modules::accounts {

std::string lowerCase(std::string s);

Status RunView(const AccountsOptions& opts) {
  auto c = utils::GetCredentials();
  if (!c) return Fail(c.error());
  if (c->Accounts.empty()) {
    utils::LogInfo("No accounts found. Try adding an account using `vorlane-cli login`");
    return Ok();
  }
  const std::string wanted = lowerCase(opts.prefix);
  table::Table t({"ID", "Username", "Key", "URL", "Default Project", "Selected Account"});
  for (const auto& a : c->Accounts) {
    if (!lowerCase(a.ID).starts_with(wanted)) continue;
    t.Append({a.ID, a.UserName, opts.showKeys ? a.Key : std::string(a.Key.size(), '*'), a.ServerURL,
              a.DefaultProject, a.ID == c->SelectedAccount ? "true" : ""});
  }
  std::string text = t.Render();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return Ok();
}

}  // namespace vorlane::modules::accounts
