// The database kinds' rows.
#include "cmd/modules/database/database.h"

namespace vorlane::modules::database {

using nlohmann::json;

namespace {

// Starts with a space because it is appended directly to the command name. The rows copy it when
// they are first built, so a kind function must not be called from another file's static
// initialiser, which may run before this string exists.
const std::string kExample = " config.yaml --project myproject --log-level info";

// Collections the server keeps its own logs in; never shown, chosen or completed.
const utils::SkipRule kLogCollections{"col", {"event_logs", "invocation_logs"}};

}  // namespace

// The alias alone identifies a config. For dbAlias mongo, .finish sets the meta id to
// mongo-config, the same form generateDBConfig produces, and it matches the {id} placeholder in
// .api; removeKeys names the item's own id. Deletion has a path of its own because its last
// segment is the fixed database-config, not that id.
const Kind& ConfigKind() {
  static const Kind kind{
      .fetch = {.kind = "database config",
                .listPath = "/v1/config/projects/{project}/database/config",
                .api = "/v1/config/projects/{project}/database/{dbAlias}/config/{id}",
                .meta = {{"dbAlias"}},
                .removeKeys = {"id"},
                .finish = [](SpecObject& o) { o.Meta["id"] = o.Meta["dbAlias"] + "-config"; }},
      .get = {.name = "db-configs",
              .aliases = {"db-config"},
              .type = "db-config",
              .key1 = "dbAlias"},
      .generate = {.use = "db-config [path to config file]",
                   .aliases = {"db-configs"},
                   .example = "vorlane-cli generate db-config" + kExample,
                   .type = "db-config",
                   .generator = generateDBConfig},
      .del = {.name = "db-configs",
              .aliases = {"db-config"},
              .example = "vorlane-cli delete db-configs dbAlias --project myproject"},
      .deleteBy = {.wildcardWithoutParent = true,
                   .queryKeys = true,
                   .path =
                       "/v1/config/projects/{project}/database/{dbAlias}/config/database-config"},
      .exportAs = {"db-configs", "db-config"},
  };
  return kind;
}

const Kind& RuleKind() {
  static const Kind kind{
      .fetch = {.kind = "database rule",
                .listPath = "/v1/config/projects/{project}/database/collections/rules",
                .api = "/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules",
                .meta = {{"dbAlias"}, {"col"}},
                .skipIf = {kLogCollections}},
      .get = {.name = "db-rules",
              .aliases = {"db-rule"},
              .type = "db-rule",
              .args = ArgRule::TwoLevel,
              .key1 = "dbAlias",
              .key2 = "col"},
      .generate = {.use = "db-rule [path to config file]",
                   .aliases = {"db-rules"},
                   .example = "vorlane-cli generate db-rule" + kExample,
                   .type = "db-rules",
                   .generator = generateDBRule},
      .del = {.name = "db-rules",
              .aliases = {"db-rule"},
              .example = "vorlane-cli delete db-rules dbAlias ruleID --project myproject",
              .args = DeleteArgs::Parent},
      .deleteBy = {.queryKeys = true},
      .exportAs = {"db-rules", "db-rules"},
  };
  return kind;
}

const Kind& SchemaKind() {
  static const Kind kind{
      .fetch =
          {.kind = "database schema",
           .listPath = "/v1/config/projects/{project}/database/collections/schema/mutate",
           .api =
               "/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/schema/mutate",
           .meta = {{"dbAlias"}, {"col"}},
           .skipIf = {{"col", {"event_logs", "invocation_logs", "default"}}},
           // Only the schema goes back to the server.
           .spec = [](json item) -> Result<json> {
             auto it = item.find("schema");
             return json{{"schema", it == item.end() ? json() : *it}};
           }},
      .get = {.name = "db-schemas",
              .aliases = {"db-schema"},
              .type = "db-schema",
              .args = ArgRule::TwoLevel,
              .key1 = "dbAlias",
              .key2 = "col"},
      .generate = {.use = "db-schema [path to config file]",
                   .aliases = {"db-schemas"},
                   .example = "vorlane-cli generate db-schema" + kExample,
                   .type = "db-schema",
                   .generator = generateDBSchema},
      // Deleting a schema removes the collection itself.
      .del = {.name = "db-schemas",
              .aliases = {"db-schema"},
              .example = "vorlane-cli delete db-schemas dbAlias tableName --project myproject",
              .args = DeleteArgs::Parent},
      .deleteBy = {.queryKeys = true,
                   .path = "/v1/config/projects/{project}/database/{dbAlias}/collections/{col}"},
      .exportAs = {"db-schemas", "db-schema"},
  };
  return kind;
}

// The fetched objects name the alias "db", the generated ones "dbAlias". The
// aliases offered come from the schemas, the ids from the prepared queries.
const Kind& PreparedQueryKind() {
  // Two path templates are needed because the alias has two names. Fetched objects carry it as db,
  // matching {db} in .fetch.api; generateDBPreparedQuery sets dbAlias, matching {dbAlias} in
  // .generate.api. Renaming either key means changing its template too. GetDbPreparedQuery calls
  // this function again, so building the completers may only store it: running it while this
  // static is being initialised would re-enter the initialisation, which is undefined behaviour.
  static const Kind kind{
      .fetch = {.kind = "prepared query",
                .listPath = "/v1/config/projects/{project}/database/prepared-queries",
                .api = "/v1/config/projects/{project}/database/{db}/prepared-queries/{id}",
                .meta = {{"db", "dbAlias"}, {"id"}}},
      .get = {.name = "db-prepared-query",
              .type = "db-prepared-query",
              .args = ArgRule::TwoLevel,
              .key1 = "dbAlias",
              .key2 = "id"},
      .completion =
          [aliases = MetaCompletion(GetDbSchema, "db-schema", "dbAlias"),
           ids = MetaCompletion(GetDbPreparedQuery, "db-prepared-query", "id")](
              cli::Command& cmd, const std::vector<std::string>& args, const std::string& text) {
            // The number of arguments already given picks the source: none offers aliases, one
            // offers query ids, and more offer nothing.
            if (args.empty()) return aliases(cmd, args, text);
            if (args.size() == 1) return ids(cmd, args, text);
            return cli::Completions{};
          },
      .generate = {.use = "db-prepared-query",
                   .aliases = {"db-prepared-queries"},
                   .example = "vorlane-cli generate db-prepared-query" + kExample,
                   .type = "db-prepared-query",
                   .api = "/v1/config/projects/{project}/database/{dbAlias}/prepared-queries/{id}",
                   .generator = generateDBPreparedQuery},
      .del =
          {.name = "db-prepared-queries",
           .aliases = {"db-prepared-query"},
           .example =
               "vorlane-cli delete db-prepared-queries dbAlias preparedQueryID --project myproject",
           .args = DeleteArgs::Parent},
      .deleteBy = {.queryKeys = true},
      .exportAs = {"db-prepared-query", "db-prepared-query"},
  };
  return kind;
}

// Rules stand before configs although the functions above are in another order. The header
// promises the order of the commands, so rearrange this list only when that order should change.
// Building the list also builds the rows that do not exist yet.
KindList Kinds() { return {&RuleKind(), &ConfigKind(), &SchemaKind(), &PreparedQueryKind()}; }

// Serves the get command and, through MetaCompletion, the alias completer. Filter keys are meta
// names such as dbAlias, as set by the row's key1.
Result<Objects> GetDbConfig(const std::string& project, const std::string& type,
                            const Filter& filter) {
  return FetchKind(ConfigKind(), project, type, filter);
}
Result<Objects> GetDbRule(const std::string& project, const std::string& type,
                          const Filter& filter) {
  return FetchKind(RuleKind(), project, type, filter);
}
// Also supplies the aliases offered for prepared queries, so a change to the schema row's skip
// rule affects that completion as well.
Result<Objects> GetDbSchema(const std::string& project, const std::string& type,
                            const Filter& filter) {
  return FetchKind(SchemaKind(), project, type, filter);
}
Result<Objects> GetDbPreparedQuery(const std::string& project, const std::string& type,
                                   const Filter& filter) {
  return FetchKind(PreparedQueryKind(), project, type, filter);
}

// Here the alias is the thing being chosen, not a parent, so the parent is left empty and the
// prefix applies to the alias itself.
Status deleteDBConfigs(const std::string& project, const std::string& prefix) {
  return DeleteKind(ConfigKind(), project, "", prefix);
}
// The alias is the parent and the prefix applies to collections beneath it; swapping the two
// strings would still compile, so keep the order project, alias, prefix.
Status deleteDBRules(const std::string& project, const std::string& alias,
                     const std::string& prefix) {
  return DeleteKind(RuleKind(), project, alias, prefix);
}
Status deleteDBSchemas(const std::string& project, const std::string& alias,
                       const std::string& prefix) {
  return DeleteKind(SchemaKind(), project, alias, prefix);
}
// Same argument order as for rules, but the prefix applies to the query id.
Status deleteDBPreparedQuery(const std::string& project, const std::string& alias,
                             const std::string& prefix) {
  return DeleteKind(PreparedQueryKind(), project, alias, prefix);
}

}  // namespace vorlane::modules::database
