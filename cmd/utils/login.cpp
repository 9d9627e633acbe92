#include "cmd/utils/login.h"

#include <nlohmann/json.hpp>

#include "cmd/utils/credentials.h"
#include "cmd/utils/file/file.h"
#include "cmd/utils/hint.h"
#include "cmd/utils/log.h"
#include "lib/jsonread/jsonread.h"

namespace vorlane::utils {

using nlohmann::json;

Result<model::LoginResponse> login(const model::Account& account) {
  std::string body;
  try {
    // Keys come out in ascending order: "key" first, then "user". Bytes that
    // are not UTF-8 are replaced, not refused.
    body = json{{"key", account.Key}, {"user", account.UserName}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return Fail(LogError(std::string("error in login unable to marshal data - ") + e.what()));
  }
  auto reply =
      file::File().Post(account.ServerURL + "/v1/config/login?cli=true", "application/json", body);
  if (!reply) {
    LogError("error in login unable to send http request - " + reply.error().message);
    return Fail(reply.error());
  }
  // A reply that is not JSON leaves both fields empty.
  // Too deep to read counts as not JSON.
  json decoded = jsonread::Parse(reply->body).value_or(json());
  model::LoginResponse out{jsonread::MemberText(decoded, "token"),
                           jsonread::MemberText(decoded, "error")};
  if (reply->status != 200) {
    return Fail(LogError("error in login got http status code " + std::to_string(reply->status) +
                         " with error message - " + out.Error));
  }
  return out;
}

Result<SignedIn> LoginWithSelectedAccount() {
  auto account = getSelectedAccount();
  if (!account) return Fail(account.error());
  auto reply = login(*account);
  if (!reply) {
    if (account->ID.empty())
      SetHint(HintKind::Account,
              "hint: no account is selected; select one with vorlane-cli "
              "accounts set ID, or sign in with vorlane-cli login");
    else
      SetSignInHint(account->ID, account->ServerURL);
    return Fail(reply.error());
  }
  return SignedIn{std::move(*account), std::move(reply->Token)};
}

}  // namespace vorlane::utils
