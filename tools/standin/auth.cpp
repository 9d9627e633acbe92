/*
 * Exchanges a user name and access key for a random bearer token, then recognises that token on
 * later requests. The constructor fills keys_ and nothing changes it afterwards, so it is read
 * without a lock, while tokens_ grows with each login and is reached only under mutex_.
 */
#include "tools/standin/auth.h"

#include <nlohmann/json.hpp>

#include "tools/standin/random.h"
#include "tools/standin/reply.h"

namespace vorlane::standin {

Auth::Auth(const std::vector<User>& users) {
  // If a name occurs twice, the later key wins.
  for (const auto& u : users) keys_[u.name] = u.key;
}

void Auth::HandleLogin(const httplib::Request& req, httplib::Response& res) {
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || !body.contains("user") || !body.contains("key") ||
      !body["user"].is_string() || !body["key"].is_string()) {
    ReplyError(res, 400, "login body must be a JSON object with string members key and user");
    return;
  }
  auto found = keys_.find(body["user"].get<std::string>());
  if (found == keys_.end() || found->second != body["key"].get<std::string>()) {
    ReplyError(res, 401, "invalid user name or access key");
    return;
  }
  auto token = RandomHex(24);
  if (!token) {
    ReplyError(res, 500, token.error().message);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    tokens_.insert(*token);
  }
  ReplyJson(res, 200, nlohmann::json{{"token", *token}});
}

bool Auth::Authorized(const httplib::Request& req) const {
  static const std::string kPrefix = "Bearer ";
  std::string header = req.get_header_value("Authorization");
  // The match is exact, so "bearer" in lower case is refused; a missing header reads as an empty
  // string and fails here too.
  if (!header.starts_with(kPrefix)) return false;
  std::lock_guard lock(mutex_);
  return tokens_.contains(header.substr(kPrefix.size()));
}

}  // namespace vorlane::standin
