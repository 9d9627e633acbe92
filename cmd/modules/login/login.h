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
  std::string project;  // --project or PROJECT: the default project, asked for when empty
};

// Reads the options from the configuration registry.
LoginOptions LoginOptionsFromRegistry();

// Signs in (asking for what was not given), stores the account as the
// selected one and sets its default project (checked), letting the user choose
// it when none is given.
Status RunLogin(LoginOptions opts);

}  // namespace vorlane::modules::login
