// -o/--output: machine-readable forms of what a command lists. Without the
// flag a command prints what it always printed.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::utils {

enum class Output { Default, Yaml, Json, Name };

// Declares -o/--output on the command, offering the accepted values
// ("yaml", "json", "name") in completion; the list must outlive the command.
void DeclareOutputFlag(cli::Command& cmd, const std::vector<std::string>& accepted);

// The format asked for; a value outside `accepted` is refused (logged and
// returned) with the accepted list, before the command does anything.
Result<Output> OutputFromRegistry(const std::vector<std::string>& accepted);

// Writes the value as JSON (keys sorted, integers exact) or as one YAML
// document, each ending in a newline.
Status WriteJson(const nlohmann::json& value);
Status WriteYaml(const nlohmann::json& value);

}  // namespace vorlane::utils
