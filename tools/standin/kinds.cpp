/*
 * Describes the API as a table of data: each row gives a kind's paths, the path segments that
 * identify an object, the members filled in from those segments and the query parameters that
 * filter a list. The table is built on first use, kept for the rest of the program and shared
 * read-only through Kinds, while FindKind searches it by name. Adding a kind means adding a row;
 * members a row leaves out keep the defaults from kinds.h. Names in braces tie the columns
 * together, so a segment must be spelled the same in the path, keys and extras.
 */
#include "tools/standin/kinds.h"

// Rows name only the columns they use.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vorlane::standin {

namespace {

// The braces are literal text here: {project} stays a placeholder in the stored path and is not
// filled in while the table is built.
constexpr std::string_view kP = "/v1/config/projects/{project}";
// The adjacent literals join into one JSON text, used as the internalValue of db-rule: realtime
// off, and create, delete, read and update all allowed. It has to stay valid JSON after joining,
// so mind the commas at the seams.
constexpr std::string_view kAllowRule =
    R"({"isRealtimeEnabled": false, "rules": {"create": {"rule": "allow"},)"
    R"( "delete": {"rule": "allow"}, "read": {"rule": "allow"}, "update": {"rule": "allow"}}})";

// Designators must follow the order in which Kind declares its members, or the row does not
// compile. Names, keys, extras and filters are string views and do not own their text, so give
// them literals; text built at run time would be gone once this function returns. The paths are
// owning strings because cfg assembles them.
std::vector<Kind> buildKinds() {
  // Prepends the shared prefix, so cfg("/eventing/rules") gives
  // "/v1/config/projects/{project}/eventing/rules". Kinds under /v1/runner write their paths out
  // in full.
  auto cfg = [](std::string_view rest) { return std::string(kP) + std::string(rest); };
  // Some rows differ from the usual pattern. In db-config the {id} of the path is not a key, so
  // only dbAlias identifies the object, and alias "main" is listed with the id "main-config". The
  // deletePath of db-schema drops the "/schema/mutate" ending. A filter may name its query
  // parameter differently from the member it tests: for service-role, roleID is compared with id
  // and serviceID with service. Singletons have no deletePath, and the path of ingress-global also
  // fits the {id} template of ingress-route.
  return {
      {.name = "project",
       .listPath = std::string(kP),
       .applyPath = std::string(kP),
       .deletePath = std::string(kP),
       .extras = {{"id", "{project}"}},
       .filters = {{"id", "id"}}},
      {.name = "db-config",
       .listPath = cfg("/database/config"),
       .applyPath = cfg("/database/{dbAlias}/config/{id}"),
       .deletePath = cfg("/database/{dbAlias}/config/{id}"),
       .keys = {"dbAlias"},
       .extras = {{"dbAlias", "{dbAlias}"}, {"id", "{dbAlias}-config"}},
       .filters = {{"dbAlias", "dbAlias"}}},
      {.name = "db-rule",
       .listPath = cfg("/database/collections/rules"),
       .applyPath = cfg("/database/{dbAlias}/collections/{col}/rules"),
       .deletePath = cfg("/database/{dbAlias}/collections/{col}/rules"),
       .keys = {"dbAlias", "col"},
       .extras = {{"dbAlias", "{dbAlias}"}, {"col", "{col}"}},
       .filters = {{"dbAlias", "dbAlias"}, {"col", "col"}},
       .internal = {"event_logs", "invocation_logs"},
       .internalValue = kAllowRule},
      // Deleting a schema drops the collection, and its rules with it.
      {.name = "db-schema",
       .listPath = cfg("/database/collections/schema/mutate"),
       .applyPath = cfg("/database/{dbAlias}/collections/{col}/schema/mutate"),
       .deletePath = cfg("/database/{dbAlias}/collections/{col}"),
       .keys = {"dbAlias", "col"},
       .extras = {{"dbAlias", "{dbAlias}"}, {"col", "{col}"}},
       .filters = {{"dbAlias", "dbAlias"}, {"col", "col"}},
       .internal = {"event_logs", "invocation_logs", "default"},
       .internalValue = R"({"schema": ""})",
       .cascade = {"db-rule"}},
      {.name = "db-prepared-query",
       .listPath = cfg("/database/prepared-queries"),
       .applyPath = cfg("/database/{dbAlias}/prepared-queries/{id}"),
       .deletePath = cfg("/database/{dbAlias}/prepared-queries/{id}"),
       .keys = {"dbAlias", "id"},
       .extras = {{"dbAlias", "{dbAlias}"}, {"id", "{id}"}},
       .filters = {{"dbAlias", "dbAlias"}, {"id", "id"}}},
      {.name = "eventing-config",
       .listPath = cfg("/eventing/config"),
       .applyPath = cfg("/eventing/config/{id}"),
       .shape = Shape::kSingleton},
      {.name = "eventing-trigger",
       .listPath = cfg("/eventing/triggers"),
       .applyPath = cfg("/eventing/triggers/{id}"),
       .deletePath = cfg("/eventing/triggers/{id}"),
       .keys = {"id"},
       .extras = {{"id", "{id}"}, {"name", "{id}"}},
       .filters = {{"id", "id"}}},
      {.name = "eventing-schema",
       .listPath = cfg("/eventing/schema"),
       .applyPath = cfg("/eventing/schema/{id}"),
       .deletePath = cfg("/eventing/schema/{id}"),
       .keys = {"id"},
       .extras = {{"id", "{id}"}},
       .filters = {{"id", "id"}}},
      {.name = "eventing-rule",
       .listPath = cfg("/eventing/rules"),
       .applyPath = cfg("/eventing/rules/{id}"),
       .deletePath = cfg("/eventing/rules/{id}"),
       .keys = {"id"},
       .extras = {{"id", "{id}"}},
       .filters = {{"id", "id"}}},
      {.name = "filestore-config",
       .listPath = cfg("/file-storage/config"),
       .applyPath = cfg("/file-storage/config/{id}"),
       .shape = Shape::kSingleton},
      {.name = "filestore-rule",
       .listPath = cfg("/file-storage/rules"),
       .applyPath = cfg("/file-storage/rules/{id}"),
       .deletePath = cfg("/file-storage/rules/{id}"),
       .keys = {"id"},
       .extras = {{"id", "{id}"}, {"name", "{id}"}},
       .filters = {{"id", "id"}}},
      {.name = "ingress-route",
       .listPath = cfg("/routing/ingress"),
       .applyPath = cfg("/routing/ingress/{id}"),
       .deletePath = cfg("/routing/ingress/{id}"),
       .keys = {"id"},
       .extras = {{"id", "{id}"}},
       .filters = {{"id", "id"}}},
      {.name = "ingress-global",
       .listPath = cfg("/routing/ingress/global"),
       .applyPath = cfg("/routing/ingress/global"),
       .shape = Shape::kSingleton},
      {.name = "letsencrypt",
       .listPath = cfg("/letsencrypt/config"),
       .applyPath = cfg("/letsencrypt/config/{id}"),
       .shape = Shape::kSingleton,
       .extras = {{"id", "{id}"}}},
      {.name = "auth-provider",
       .listPath = cfg("/user-management/provider"),
       .applyPath = cfg("/user-management/provider/{id}"),
       .deletePath = cfg("/user-management/provider/{id}"),
       .keys = {"id"},
       .extras = {{"id", "{id}"}},
       .filters = {{"id", "id"}}},
      {.name = "remote-service",
       .listPath = cfg("/remote-service/service"),
       .applyPath = cfg("/remote-service/service/{id}"),
       .deletePath = cfg("/remote-service/service/{id}"),
       .keys = {"id"},
       .extras = {{"id", "{id}"}, {"project", "{project}"}, {"version", "1"}},
       .filters = {{"id", "id"}}},
      {.name = "secret",
       .listPath = "/v1/runner/{project}/secrets",
       .applyPath = "/v1/runner/{project}/secrets/{id}",
       .deletePath = "/v1/runner/{project}/secrets/{id}",
       .keys = {"id"},
       .extras = {{"id", "{id}"}, {"name", "{id}"}},
       .filters = {{"id", "id"}}},
      // Deployments are rolled out in the background, so the server only queues them.
      {.name = "service",
       .listPath = "/v1/runner/{project}/services",
       .applyPath = "/v1/runner/{project}/services/{serviceId}/{version}",
       .deletePath = "/v1/runner/{project}/services/{serviceId}/{version}",
       .keys = {"serviceId", "version"},
       .extras = {{"id", "{serviceId}"},
                  {"name", "{serviceId}"},
                  {"version", "{version}"},
                  {"projectId", "{project}"}},
       .filters = {{"serviceId", "id"}, {"version", "version"}},
       .applyStatus = 202},
      {.name = "service-route",
       .listPath = "/v1/runner/{project}/service-routes",
       .applyPath = "/v1/runner/{project}/service-routes/{id}",
       .deletePath = "/v1/runner/{project}/service-routes/{id}",
       .shape = Shape::kRouteGroups,
       .keys = {"id"},
       .extras = {{"id", "{id}"}, {"project", "{project}"}, {"version", "1"}},
       .filters = {{"id", "id"}}},
      {.name = "service-role",
       .listPath = "/v1/runner/{project}/service-roles",
       .applyPath = "/v1/runner/{project}/service-roles/{serviceId}/{roleId}",
       .deletePath = "/v1/runner/{project}/service-roles/{serviceId}/{roleId}",
       .keys = {"serviceId", "roleId"},
       .extras = {{"id", "{roleId}"}, {"service", "{serviceId}"}, {"project", "{project}"}},
       .filters = {{"serviceID", "service"}, {"roleID", "id"}}},
  };
}

}  // namespace

const std::vector<Kind>& Kinds() {
  // A local static is initialised once, even when several threads make the first call together.
  // The vector is const and never rebuilt, so references and pointers to its rows stay valid while
  // the program runs.
  static const std::vector<Kind> kinds = buildKinds();
  return kinds;
}

// Compares whole names, case included: "db-rule" finds the third row, "db-rules" finds nothing.
// The result points into the shared table, so the caller must not delete it.
const Kind* FindKind(std::string_view name) {
  for (const auto& kind : Kinds()) {
    if (kind.name == name) return &kind;
  }
  // An unknown name is reported by a null pointer, which callers have to check before using the
  // result.
  return nullptr;
}

}  // namespace vorlane::standin
