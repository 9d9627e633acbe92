// Eventing resources: the config, triggers, schemas and security rules.
#pragma once

#include <string>

#include "cmd/modules/kind.h"

namespace vorlane::modules::eventing {

// The kinds' rows, in the order of the commands.
KindList Kinds();
const Kind& ConfigKind();
const Kind& TriggerKind();
const Kind& SchemaKind();
const Kind& RuleKind();

// Fetchers (project, type name, filter) as `get` and `get all` use them.
Result<Objects> GetEventingConfig(const std::string& project, const std::string& type,
                                  const Filter& filter);
Result<Objects> GetEventingTrigger(const std::string& project, const std::string& type,
                                   const Filter& filter);
Result<Objects> GetEventingSchema(const std::string& project, const std::string& type,
                                  const Filter& filter);
Result<Objects> GetEventingSecurityRule(const std::string& project, const std::string& type,
                                        const Filter& filter);

// Generators: ask their questions and build one object, nothing else.
Result<SpecObject> generateEventingConfig();
Result<SpecObject> generateEventingTrigger();
Result<SpecObject> generateEventingSchema();
Result<SpecObject> generateEventingRule();

// Deleters.
Status deleteEventingConfig(const std::string& project);
Status deleteEventingTriggers(const std::string& project, const std::string& prefix);
Status deleteEventingSchemas(const std::string& project, const std::string& prefix);
Status deleteEventingRules(const std::string& project, const std::string& prefix);

}  // namespace vorlane::modules::eventing
