// The operations family: apply now, the cluster commands beside it.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "cmd/model/account.h"
#include "cmd/model/spec_object.h"
#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::modules::operations {

// The family's ready commands, attached to the root.
cli::Commands Commands();

// The apply command.
std::unique_ptr<cli::Command> ApplyCommand();
// Applies a file (a path ending in ".yaml", or such a URL) or every ".yaml"
// file of a directory, signing in once. retry counts further attempts per object.
Status Apply(const std::string& path, bool force, std::chrono::nanoseconds delay, long long retry);
// Posts one object's spec to its filled api path on the account's server.
Status ApplySpec(const std::string& token, const model::Account& account,
                 const model::SpecObject& object);
// Fills each {key} of url with meta[key], percent-encoded as one path segment.
Result<std::string> adjustPath(const std::string& url, const std::map<std::string, std::string>& meta);

}  // namespace vorlane::modules::operations
