/*
 * Reads a project's eventing resources from the config API. Triggers, schemas and rules are each
 * described by a constant FetchSpec, which their getters pass to FetchObjects with the caller's
 * project, type and filter unchanged. The config has no such row, and its getter gives both paths
 * straight to FetchSingletons.
 */
#include "cmd/modules/eventing/eventing.h"

namespace vorlane::modules::eventing {

namespace {

// Triggers are the only kind here with a key to remove, "name"; the "id" in meta matches the
// placeholder in the object path.
const FetchSpec kTriggers{
    .kind = "eventing trigger",
    .listPath = "/v1/config/projects/{project}/eventing/triggers",
    .api = "/v1/config/projects/{project}/eventing/triggers/{id}",
    .meta = {{"id"}},
    .removeKeys = {"name"},
};

const FetchSpec kSchemas{
    .kind = "eventing schema",
    .listPath = "/v1/config/projects/{project}/eventing/schema",
    .api = "/v1/config/projects/{project}/eventing/schema/{id}",
    .meta = {{"id"}},
};

const FetchSpec kRules{
    .kind = "eventing rule",
    .listPath = "/v1/config/projects/{project}/eventing/rules",
    .api = "/v1/config/projects/{project}/eventing/rules/{id}",
    .meta = {{"id"}},
};

}  // namespace

Result<Objects> GetEventingConfig(const std::string& project, const std::string& type,
                                  const Filter& filter) {
  // Both paths are handed over as templates, with {project} and {id} still unfilled.
  return FetchSingletons("/v1/config/projects/{project}/eventing/config",
                         "/v1/config/projects/{project}/eventing/config/{id}", project, type,
                         filter);
}

Result<Objects> GetEventingTrigger(const std::string& project, const std::string& type,
                                   const Filter& filter) {
  return FetchObjects(kTriggers, project, type, filter);
}

Result<Objects> GetEventingSchema(const std::string& project, const std::string& type,
                                  const Filter& filter) {
  return FetchObjects(kSchemas, project, type, filter);
}

Result<Objects> GetEventingSecurityRule(const std::string& project, const std::string& type,
                                        const Filter& filter) {
  return FetchObjects(kRules, project, type, filter);
}

}  // namespace vorlane::modules::eventing
