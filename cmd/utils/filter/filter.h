// The resource chooser of the delete commands.
#pragma once

#include <string>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::filter {

// Picks one id: the matches of the prefix (case-insensitive) if any, else the
// only id, else all ids, asked as "Choose the resource ID: ".
Result<std::string> DeleteOptions(const std::string& prefix, const std::vector<std::string>& ids);

}  // namespace vorlane::filter
