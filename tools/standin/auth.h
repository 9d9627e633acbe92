// Users, the login exchange and bearer-token checks.
#pragma once

#include <httplib.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/standin/options.h"

namespace vorlane::standin {

class Auth {
 public:
  explicit Auth(const std::vector<User>& users);

  // POST /v1/config/login: {"key", "user"} -> {"token"} or 401/400 {"error"}.
  void HandleLogin(const httplib::Request& req, httplib::Response& res);
  // True when the request carries "Authorization: Bearer <a token we issued>".
  bool Authorized(const httplib::Request& req) const;

 private:
  std::map<std::string, std::string> keys_;  // user name -> access key
  mutable std::mutex mutex_;
  std::set<std::string> tokens_;
};

}  // namespace vorlane::standin
