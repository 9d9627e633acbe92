#pragma once

#include <string>

#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::modules::login {

// The family's ready commands, attached to the root.
cli::Commands Commands();

// Signs in (asking for what was given as "None"), stores the account as the
// selected one and lets the user choose its default project.
Status LoginStart(std::string username, std::string id, std::string key, const std::string& url);

}  // namespace vorlane::modules::login
