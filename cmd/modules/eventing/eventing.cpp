// The eventing kinds' rows of the get, generate and delete commands.
#include "cmd/modules/eventing/eventing.h"

#include "cmd/modules/areas.h"

namespace vorlane::modules::eventing {

namespace {

std::vector<GetCommand> getRows() {
  return {
      {.name = "eventing-triggers", .aliases = {"eventing-trigger"}, .type = "eventing-trigger",
       .fetcher = GetEventingTrigger, .completion = eventingTriggersAutoCompleteFun()},
      {.name = "eventing-configs", .aliases = {"eventing-config"}, .type = "eventing-config",
       .args = ArgRule::None, .fetcher = GetEventingConfig},
      {.name = "eventing-schemas", .aliases = {"eventing-schema"}, .type = "eventing-schema",
       .fetcher = GetEventingSchema, .completion = eventingSchemasAutoCompleteFun()},
      {.name = "eventing-rules", .aliases = {"eventing-rule"}, .type = "eventing-rule",
       .fetcher = GetEventingSecurityRule, .completion = eventingRulesAutoCompleteFun()},
  };
}

std::vector<GenerateCommand> generateRows() {
  const std::string tail = " config.yaml --project myproject --log-level info";
  return {
      {"eventing-trigger [path to config file]", {"eventing-triggers"},
       "vorlane-cli generate eventing-trigger" + tail, generateEventingTrigger},
      {"eventing-config [path to config file]", {"eventing-configs"},
       "vorlane-cli generate eventing-config" + tail, generateEventingConfig},
      {"eventing-schema [path to config file]", {"eventing-schemas"},
       "vorlane-cli generate eventing-schema" + tail, generateEventingSchema},
      {"eventing-rule [path to config file]", {"eventing-rules"},
       "vorlane-cli generate eventing-rule" + tail, generateEventingRule},
  };
}

// The chooser kinds take the first argument as the prefix.
Deleter withPrefix(Status (*del)(const std::string&, const std::string&)) {
  return [del](const std::string& project, const std::string&, const std::string& prefix) {
    return del(project, prefix);
  };
}

std::vector<DeleteCommand> deleteRows() {
  return {
      {"eventing-configs", {"eventing-config"},
       "vorlane-cli delete eventing-configs --project myproject", DeleteArgs::None,
       [](const std::string& project, const std::string&, const std::string&) {
         return deleteEventingConfig(project);
       }},
      {"eventing-triggers", {"eventing-trigger"},
       "vorlane-cli delete eventing-triggers triggerID --project myproject", DeleteArgs::Prefix,
       withPrefix(deleteEventingTriggers), eventingTriggersAutoCompleteFun()},
      {"eventing-schemas", {"eventing-schema"},
       "vorlane-cli delete eventing-schemas schemaID --project myproject", DeleteArgs::Prefix,
       withPrefix(deleteEventingSchemas), eventingSchemasAutoCompleteFun()},
      {"eventing-rules", {"eventing-rule"},
       "vorlane-cli delete eventing-rules ruleID --project myproject", DeleteArgs::Prefix,
       withPrefix(deleteEventingRules), eventingRulesAutoCompleteFun()},
  };
}

}  // namespace

Kinds GetKinds() { return {getRows(), generateRows(), deleteRows()}; }

}  // namespace vorlane::modules::eventing
