/*
 * Each function pairs one eventing fetcher with its resource type and the "id" key, and
 * MetaCompletion turns the three into the completion function returned.
 */
#include "cmd/modules/eventing/eventing.h"

namespace vorlane::modules::eventing {

cli::CompletionFunc eventingTriggersAutoCompleteFun() {
  return MetaCompletion(GetEventingTrigger, "eventing-trigger", "id");
}

cli::CompletionFunc eventingSchemasAutoCompleteFun() {
  return MetaCompletion(GetEventingSchema, "eventing-schema", "id");
}

cli::CompletionFunc eventingRulesAutoCompleteFun() {
  return MetaCompletion(GetEventingSecurityRule, "eventing-rule", "id");
}

}  // namespace vorlane::modules::eventing
