// The operations family: apply now, the cluster commands beside it.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "cmd/model/account.h"
#include "cmd/model/spec_object.h"
#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::modules::operations {

// The family's ready commands, attached to the root.
cli::Commands Commands();

// The apply command.
std::unique_ptr<cli::Command> ApplyCommand();

// What `apply` acts on.
struct ApplyOptions {
  std::string path;  // a ".yaml" file (or such a URL) or a directory
  bool force = false;
  std::chrono::nanoseconds delay{0};
  long long retry = 1;  // further attempts per object
  bool asFile = false;  // path is one file whatever its name ends in
  bool dryRun = false;  // show each request instead of sending it; no sign-in
};
// Reads the options from the configuration registry; the first argument
// stands in for a missing --file.
Result<ApplyOptions> ApplyOptionsFromRegistry(const std::vector<std::string>& args);
// Applies a file or every ".yaml" file of a directory, signing in once.
Status RunApply(const ApplyOptions& opts);
// Posts one object's spec to its filled api path on the account's server.
Status ApplySpec(const std::string& token, const model::Account& account,
                 const model::SpecObject& object);
// Writes the request ApplySpec would send (method and URL, then the JSON
// body) to standard output, failing where ApplySpec would before sending.
Status ShowSpecRequest(const model::Account& account, const model::SpecObject& object);
// Fills each {key} of url with meta[key], percent-encoded as one path segment.
Result<std::string> adjustPath(const std::string& url,
                               const std::map<std::string, std::string>& meta);

}  // namespace vorlane::modules::operations
