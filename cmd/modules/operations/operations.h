#pragma once

#include "lib/cli/command.h"

namespace vorlane::modules::operations {

// The family's ready commands, attached to the root.
cli::Commands Commands();

}  // namespace vorlane::modules::operations
