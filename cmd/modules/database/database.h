// Database resources: configs, rules, schemas and prepared queries.
#pragma once

#include <string>

#include "cmd/modules/kind.h"

namespace vorlane::modules::database {

// The kinds' rows, in the order of the commands.
KindList Kinds();
const Kind& ConfigKind();
const Kind& RuleKind();
const Kind& SchemaKind();
const Kind& PreparedQueryKind();

// Fetchers (project, type name, filter) as `get` and `get all` use them.
Result<Objects> GetDbConfig(const std::string& project, const std::string& type,
                            const Filter& filter);
Result<Objects> GetDbRule(const std::string& project, const std::string& type,
                          const Filter& filter);
Result<Objects> GetDbSchema(const std::string& project, const std::string& type,
                            const Filter& filter);
Result<Objects> GetDbPreparedQuery(const std::string& project, const std::string& type,
                                   const Filter& filter);

// Generators: ask their questions and build one object, nothing else.
Result<SpecObject> generateDBConfig();
Result<SpecObject> generateDBRule();
Result<SpecObject> generateDBSchema();
Result<SpecObject> generateDBPreparedQuery();

// Deleters: let the user choose one resource and delete it on the server.
Status deleteDBConfigs(const std::string& project, const std::string& prefix);
Status deleteDBRules(const std::string& project, const std::string& alias,
                     const std::string& prefix);
Status deleteDBSchemas(const std::string& project, const std::string& alias,
                       const std::string& prefix);
Status deleteDBPreparedQuery(const std::string& project, const std::string& alias,
                             const std::string& prefix);

}  // namespace vorlane::modules::database
