// The database kinds' rows of the get, generate and delete commands.
#include "cmd/modules/database/database.h"

#include "cmd/modules/areas.h"

namespace vorlane::modules::database {

namespace {

std::vector<GetCommand> getRows() {
  return {
      {.name = "db-rules", .aliases = {"db-rule"}, .type = "db-rule", .args = ArgRule::TwoLevel,
       .key1 = "dbAlias", .key2 = "col", .fetcher = GetDbRule,
       .completion = dbRulesAutoCompleteFun()},
      {.name = "db-configs", .aliases = {"db-config"}, .type = "db-config", .args = ArgRule::One,
       .key1 = "dbAlias", .fetcher = GetDbConfig, .completion = dbConfigAutoCompleteFun()},
      {.name = "db-schemas", .aliases = {"db-schema"}, .type = "db-schema",
       .args = ArgRule::TwoLevel, .key1 = "dbAlias", .key2 = "col", .fetcher = GetDbSchema,
       .completion = dbSchemasAutoCompleteFun()},
      {.name = "db-prepared-query", .type = "db-prepared-query", .args = ArgRule::TwoLevel,
       .key1 = "dbAlias", .key2 = "id", .fetcher = GetDbPreparedQuery,
       .completion = dbPreparedQueriesAutoCompleteFun()},
  };
}

std::vector<GenerateCommand> generateRows() {
  const std::string tail = " config.yaml --project myproject --log-level info";
  return {
      {"db-rule [path to config file]", {"db-rules"}, "vorlane-cli generate db-rule" + tail,
       generateDBRule},
      {"db-config [path to config file]", {"db-configs"}, "vorlane-cli generate db-config" + tail,
       generateDBConfig},
      {"db-schema [path to config file]", {"db-schemas"}, "vorlane-cli generate db-schema" + tail,
       generateDBSchema},
      {"db-prepared-query", {"db-prepared-queries"},
       "vorlane-cli generate db-prepared-query" + tail, generateDBPreparedQuery},
  };
}

std::vector<DeleteCommand> deleteRows() {
  return {
      {"db-rules", {"db-rule"}, "vorlane-cli delete db-rules dbAlias ruleID --project myproject",
       DeleteArgs::Parent, deleteDBRules, dbRulesAutoCompleteFun()},
      {"db-configs", {"db-config"}, "vorlane-cli delete db-configs dbAlias --project myproject",
       DeleteArgs::Prefix,
       [](const std::string& project, const std::string&, const std::string& prefix) {
         return deleteDBConfigs(project, prefix);
       },
       dbConfigAutoCompleteFun()},
      {"db-prepared-queries", {"db-prepared-query"},
       "vorlane-cli delete db-prepared-queries dbAlias preparedQueryID --project myproject",
       DeleteArgs::Parent, deleteDBPreparedQuery, dbPreparedQueriesAutoCompleteFun()},
      {"db-schemas", {"db-schema"},
       "vorlane-cli delete db-schemas dbAlias tableName --project myproject", DeleteArgs::Parent,
       deleteDBSchemas, dbSchemasAutoCompleteFun()},
  };
}

}  // namespace

Kinds GetKinds() { return {getRows(), generateRows(), deleteRows()}; }

}  // namespace vorlane::modules::database
