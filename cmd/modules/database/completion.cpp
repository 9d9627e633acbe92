/*
 * Builds argument completers for the database commands on top of the fetchers that list the same
 * resources. A completer given one meta key covers the alias alone; rules and schemas name two,
 * alias and then collection.
 */
#include "cmd/modules/database/database.h"

namespace vorlane::modules::database {

cli::CompletionFunc dbConfigAutoCompleteFun() {
  return MetaCompletion(GetDbConfig, "db-config", "dbAlias");
}

cli::CompletionFunc dbRulesAutoCompleteFun() {
  return MetaCompletion(GetDbRule, "db-rule", "dbAlias", "col");
}

cli::CompletionFunc dbSchemasAutoCompleteFun() {
  return MetaCompletion(GetDbSchema, "db-schema", "dbAlias", "col");
}

// The aliases come from the schemas, the ids from the prepared queries.
cli::CompletionFunc dbPreparedQueriesAutoCompleteFun() {
  auto aliases = MetaCompletion(GetDbSchema, "db-schema", "dbAlias");
  auto ids = MetaCompletion(GetDbPreparedQuery, "db-prepared-query", "id");
  // Captured by value because the returned function outlives both locals. Aliases serve the first
  // argument, ids the second, and later positions get nothing.
  return [=](cli::Command& cmd, const std::vector<std::string>& args, const std::string& text) {
    if (args.empty()) return aliases(cmd, args, text);
    if (args.size() == 1) return ids(cmd, args, text);
    return cli::Completions{};
  };
}

}  // namespace vorlane::modules::database
