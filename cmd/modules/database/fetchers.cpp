/*
 * Lists the four kinds of database resource. A constant for each kind holds the list path, the
 * object path, the meta keys and any items or fields to leave out, and the public functions hand
 * it to FetchObjects with the caller's project, type and filter. Configs alone need a further step
 * on the result, to add an id built from the alias.
 */
#include "cmd/modules/database/database.h"

namespace vorlane::modules::database {

using nlohmann::json;

namespace {

// Collections the server keeps for itself; never shown, chosen or completed.
bool isLogCollection(const json& item) {
  // The string check comes before the comparison, so a missing or non-string col simply means the
  // item is kept.
  auto col = item.find("col");
  return col != item.end() && col->is_string() &&
         (*col == "event_logs" || *col == "invocation_logs");
}

// The item's own id is listed for removal; the {id} in the object path corresponds to the meta id
// that GetDbConfig adds later.
const FetchSpec kConfigs{
    .kind = "database config",
    .listPath = "/v1/config/projects/{project}/database/config",
    .api = "/v1/config/projects/{project}/database/{dbAlias}/config/{id}",
    .meta = {{"dbAlias"}},
    .removeKeys = {"id"},
};

const FetchSpec kRules{
    .kind = "database rule",
    .listPath = "/v1/config/projects/{project}/database/collections/rules",
    .api = "/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules",
    .meta = {{"dbAlias"}, {"col"}},
    .skip = isLogCollection,
};

// Besides the log collections, an item whose col is "default" is left out; one without col
// compares as null and stays.
const FetchSpec kSchemas{
    .kind = "database schema",
    .listPath = "/v1/config/projects/{project}/database/collections/schema/mutate",
    .api = "/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/schema/mutate",
    .meta = {{"dbAlias"}, {"col"}},
    .skip = [](const json& item) { return isLogCollection(item) || item.value("col", json()) == "default"; },
    // Only the schema goes back to the server.
    .spec = [](json item) -> Result<json> {
      auto it = item.find("schema");
      // A missing schema becomes an explicit null, so the spec has the same single key for each
      // item.
      return json{{"schema", it == item.end() ? json() : *it}};
    },
};

// The fetched objects name the alias "db", unlike the generated ones.
const FetchSpec kPreparedQueries{
    .kind = "prepared query",
    .listPath = "/v1/config/projects/{project}/database/prepared-queries",
    .api = "/v1/config/projects/{project}/database/{db}/prepared-queries/{id}",
    .meta = {{"db", "dbAlias"}, {"id"}},
};

}  // namespace

Result<Objects> GetDbConfig(const std::string& project, const std::string& type,
                            const Filter& filter) {
  auto objects = FetchObjects(kConfigs, project, type, filter);
  // Must come before the loop, since a failed result holds no list to go through.
  if (!objects) return objects;
  // An alias of mysql gives the id mysql-config, in step with generateDBConfig, so fetched and
  // generated configs are named alike.
  for (auto& o : *objects) o.Meta["id"] = o.Meta["dbAlias"] + "-config";
  return objects;
}

Result<Objects> GetDbRule(const std::string& project, const std::string& type,
                          const Filter& filter) {
  return FetchObjects(kRules, project, type, filter);
}

Result<Objects> GetDbSchema(const std::string& project, const std::string& type,
                            const Filter& filter) {
  return FetchObjects(kSchemas, project, type, filter);
}

Result<Objects> GetDbPreparedQuery(const std::string& project, const std::string& type,
                                   const Filter& filter) {
  return FetchObjects(kPreparedQueries, project, type, filter);
}

}  // namespace vorlane::modules::database
