/*
 * Deletes a database resource chosen from a fetched list. Each constant joins a fetcher with the
 * meta keys that identify its objects, a DELETE path and a function that builds the query, and
 * DeleteChosen does the work from it. Rules, schemas and prepared queries pass the caller's alias
 * as the parent; configs have none and pass an empty string.
 */
#include "cmd/modules/database/database.h"

namespace vorlane::modules::database {

namespace {

// The DELETE query names the resource by its keys as well as by its path.
transport::Params aliasAnd(const std::string& key, const std::string& alias,
                           const std::string& id) {
  // For key col, alias mongo and id users this gives dbAlias=mongo and col=users.
  return {{"dbAlias", alias}, {key, id}};
}

// The idKey is dbAlias, so the chosen value is the alias and fills the path's one variable part
// after the project.
const ChooserDelete kConfigs{
    .fetcher = GetDbConfig,
    .type = "db-config",
    .idKey = "dbAlias",
    .wildcardWithoutParent = true,
    .deletePath = "/v1/config/projects/{project}/database/{dbAlias}/config/database-config",
    .query = [](const std::string&, const std::string& alias) {
      // The first parameter is the parent, which a config lacks; the alias arrives as the chosen
      // id.
      return transport::Params{{"dbAlias", alias}};
    },
};

const ChooserDelete kRules{
    .fetcher = GetDbRule,
    .type = "db-rule",
    .parentKey = "dbAlias",
    .idKey = "col",
    .deletePath = "/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules",
    .query = [](const std::string& alias, const std::string& col) {
      // Parent first, chosen value second: the lambda's order differs from that of aliasAnd, which
      // takes the key name in front.
      return aliasAnd("col", alias, col);
    },
};

// Deleting a schema removes the collection itself.
const ChooserDelete kSchemas{
    .fetcher = GetDbSchema,
    .type = "db-schema",
    .parentKey = "dbAlias",
    .idKey = "col",
    .deletePath = "/v1/config/projects/{project}/database/{dbAlias}/collections/{col}",
    .query = [](const std::string& alias, const std::string& col) {
      return aliasAnd("col", alias, col);
    },
};

// Unlike rules and schemas, the chosen value is an id and not a collection, so path and query both
// use the id key.
const ChooserDelete kPreparedQueries{
    .fetcher = GetDbPreparedQuery,
    .type = "db-prepared-query",
    .parentKey = "dbAlias",
    .idKey = "id",
    .deletePath = "/v1/config/projects/{project}/database/{dbAlias}/prepared-queries/{id}",
    .query = [](const std::string& alias, const std::string& id) {
      return aliasAnd("id", alias, id);
    },
};

}  // namespace

Status deleteDBConfigs(const std::string& project, const std::string& prefix) {
  return DeleteChosen(kConfigs, project, "", prefix);
}

Status deleteDBRules(const std::string& project, const std::string& alias,
                     const std::string& prefix) {
  return DeleteChosen(kRules, project, alias, prefix);
}

Status deleteDBSchemas(const std::string& project, const std::string& alias,
                       const std::string& prefix) {
  return DeleteChosen(kSchemas, project, alias, prefix);
}

Status deleteDBPreparedQuery(const std::string& project, const std::string& alias,
                             const std::string& prefix) {
  return DeleteChosen(kPreparedQueries, project, alias, prefix);
}

}  // namespace vorlane::modules::database
