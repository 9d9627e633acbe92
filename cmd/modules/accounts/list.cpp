#include <cstdio>
#include <nlohmann/json.hpp>

#include "cmd/modules/accounts/accounts.h"
#include "cmd/utils/credentials.h"
#include "cmd/utils/log.h"
#include "lib/core/strings.h"
#include "lib/table/table.h"

namespace vorlane::modules::accounts {

namespace {

// The mask is as long as the key, so "abcd" is shown as "****" and an empty key stays empty.
std::string shownKey(const model::Account& a, bool showKeys) {
  return showKeys ? a.Key : std::string(a.Key.size(), '*');
}

// The kept accounts as records: the accounts file's names, plus the selection.
Status writeRecords(const model::Credential& c, const std::string& wanted,
                    const AccountsOptions& opts) {
  // Begins as an array so that a prefix matching nothing still gives an empty list, not null.
  nlohmann::json records = nlohmann::json::array();
  for (const auto& a : c.Accounts) {
    // Only the ID is lowered here; wanted must arrive in lower case, as RunView ensures.
    if (!ToLower(a.ID).starts_with(wanted)) continue;
    records.push_back({{"id", a.ID},
                       {"username", a.UserName},
                       {"key", shownKey(a, opts.showKeys)},
                       {"serverurl", a.ServerURL},
                       {"defaultProject", a.DefaultProject},
                       {"selected", a.ID == c.SelectedAccount}});
  }
  // Anything but Json is written as YAML, so the Default format has to be handled before this is
  // called.
  return opts.output == utils::Output::Json ? utils::WriteJson(records) : utils::WriteYaml(records);
}

}  // namespace

Status RunView(const AccountsOptions& opts) {
  auto c = utils::GetCredentials();
  if (!c) return Fail(c.error());
  if (c->Accounts.empty()) {
    utils::LogInfo("No accounts found. Try adding an account using `vorlane-cli login`");
    // Only the table form stops here. YAML and JSON carry on, so a program reading the output
    // still gets a list, though an empty one.
    if (opts.output == utils::Output::Default) return Ok();
  }
  const std::string wanted = ToLower(opts.prefix);
  if (opts.output != utils::Output::Default) return writeRecords(*c, wanted, opts);
  table::Table t({"ID", "Username", "Key", "URL", "Default Project", "Selected Account"});
  for (const auto& a : c->Accounts) {
    if (!ToLower(a.ID).starts_with(wanted)) continue;
    t.Append({a.ID, a.UserName, shownKey(a, opts.showKeys), a.ServerURL, a.DefaultProject,
              a.ID == c->SelectedAccount ? "true" : ""});
  }
  std::string text = t.Render();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return Ok();
}

}  // namespace vorlane::modules::accounts
