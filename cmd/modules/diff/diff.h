// The diff family: `diff`, what `apply` would change. Reads spec objects as
// apply does, fetches each one's current state with its kind's fetcher and
// shows the difference as a unified diff of the canonical YAML (the server's
// state above, the file's below). Only reads: nothing is sent but GETs (and
// the sign-in every request makes).
#pragma once

#include <string>
#include <vector>

#include "cmd/model/spec_object.h"
#include "cmd/modules/kind.h"
#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::modules::diff {

// The family's ready commands (just `diff`), attached to the root.
cli::Commands Commands();

struct DiffOptions {
  std::string path;        // a file, a directory of ".yaml" files, a URL, or "-" for standard input
  bool namesOnly = false;  // --output name: only the names of changed objects
};

// Reads the options from the registry; the first argument stands in for a
// missing --file.
Result<DiffOptions> DiffOptionsFromRegistry(const std::vector<std::string>& args);

// Prints the differences; true when there are any.
Result<bool> RunDiff(const DiffOptions& options, const KindList& kinds);

// "db-rules/mydb/users": the type and the meta values the api names, in its
// order (the project left out; the id when the api names nothing else).
std::string ObjectName(const model::SpecObject& object);

}  // namespace vorlane::modules::diff
