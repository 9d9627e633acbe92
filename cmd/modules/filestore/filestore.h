// File-store resources: the project's store configuration and its access rules.
#pragma once

#include <string>

#include "cmd/modules/kind.h"

namespace vorlane::modules::filestore {

// The kinds' rows, in the order of the commands.
KindList Kinds();
const Kind& RuleKind();
const Kind& ConfigKind();

// Fetchers (project, type name, filter) as `get` and `get all` use them.
Result<Objects> GetFileStoreConfig(const std::string& project, const std::string& type,
                                   const Filter& params);
Result<Objects> GetFileStoreRule(const std::string& project, const std::string& type,
                                 const Filter& params);

// Generators: always ask for the project; build one object, nothing else.
Result<SpecObject> generateFilestoreConfig();
Result<SpecObject> generateFilestoreRule();

// Deleters.
Status deleteFileStoreConfig(const std::string& project);
Status deleteFileStoreRule(const std::string& project, const std::string& prefix);

}  // namespace vorlane::modules::filestore
