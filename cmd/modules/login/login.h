#pragma once

#include <string>

#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::modules::login {

// The family's ready commands, attached to the root.
cli::Commands Commands();

// What `login` acts on; "None" stands for a value not given (asked for).
struct LoginOptions {
  std::string username;
  std::string id;
  std::string key;
  std::string url;
};

// Reads the options from the configuration registry.
LoginOptions LoginOptionsFromRegistry();

// Signs in (asking for what was not given), stores the account as the
// selected one and lets the user choose its default project.
Status RunLogin(LoginOptions opts);

}  // namespace vorlane::modules::login
