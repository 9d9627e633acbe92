// Start-up settings of the stand-in: flags first, then their environment twins.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::standin {

struct User {
  std::string name;
  std::string key;
};

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::vector<User> users;
  std::string statePath;  // empty: state lives in memory only
  bool control = false;   // the /__standin/ test API
  bool help = false;
};

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

Result<Options> ParseOptions(const std::vector<std::string>& args, const EnvLookup& env);

// "NAME:KEY,NAME2:KEY2" (the environment form); a single entry for --user.
Result<std::vector<User>> ParseUsers(const std::string& text);

// The server must never be reachable from another machine.
bool IsLoopbackHost(const std::string& host);

extern const char kUsage[];

}  // namespace vorlane::standin
