/*
 * Removes eventing resources through the config API in two ways. Triggers, schemas and rules each
 * have a constant row pairing a fetcher with a delete path, and DeleteChosen receives that row
 * with the project and a prefix. The config has no row and takes no prefix, as it is reset by a
 * POST to a fixed path.
 */
#include "cmd/modules/eventing/eventing.h"

namespace vorlane::modules::eventing {

namespace {

const ChooserDelete kTriggers{
    .fetcher = GetEventingTrigger,
    .type = "eventing-trigger",
    .idKey = "id",
    .deletePath = "/v1/config/projects/{project}/eventing/triggers/{id}",
};

const ChooserDelete kSchemas{
    .fetcher = GetEventingSchema,
    .type = "eventing-schema",
    .idKey = "id",
    .deletePath = "/v1/config/projects/{project}/eventing/schema/{id}",
};

const ChooserDelete kRules{
    .fetcher = GetEventingSecurityRule,
    .type = "eventing-rule",
    .idKey = "id",
    .deletePath = "/v1/config/projects/{project}/eventing/rules/{id}",
};

}  // namespace

// The config is one per project: posting the transport's empty body over it
// leaves an empty config.
Status deleteEventingConfig(const std::string& project) {
  // The id eventing-config is already part of the path, so the project is the only placeholder
  // left to fill.
  return SendRequest("POST", FillPath("/v1/config/projects/{project}/eventing/config/eventing-config",
                                      {{"project", project}}));
}

Status deleteEventingTriggers(const std::string& project, const std::string& prefix) {
  return DeleteChosen(kTriggers, project, "", prefix);
}

Status deleteEventingSchemas(const std::string& project, const std::string& prefix) {
  return DeleteChosen(kSchemas, project, "", prefix);
}

Status deleteEventingRules(const std::string& project, const std::string& prefix) {
  return DeleteChosen(kRules, project, "", prefix);
}

}  // namespace vorlane::modules::eventing
