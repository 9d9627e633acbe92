// The eventing kinds' rows.
#include "cmd/modules/eventing/eventing.h"

namespace vorlane::modules::eventing {

namespace {

// Shared tail of the generate examples. The leading space joins it to the command, as in
// "vorlane-cli generate eventing-rule config.yaml --project myproject --log-level info". It is set
// up during static initialization, so a static initializer in another source file must not be the
// first to call the row functions below.
const std::string kExample = " config.yaml --project myproject --log-level info";

}  // namespace

// The config is one per project: posting the transport's empty body over it
// leaves an empty config.
const Kind& ConfigKind() {
  // The row is built on the first call and lives until the program ends, so callers share one
  // object and may keep pointers to it. Get and delete take no arguments because there is nothing
  // to choose between. The resetId repeats the id that generateEventingConfig puts into its
  // object; keep the two equal, or a reset would address another config than the generated one.
  static const Kind kind{
      .fetch = {.listPath = "/v1/config/projects/{project}/eventing/config",
                .api = "/v1/config/projects/{project}/eventing/config/{id}",
                .list = ListSingletons},
      .get = {.name = "eventing-configs",
              .aliases = {"eventing-config"},
              .type = "eventing-config",
              .args = ArgRule::None},
      .generate = {.use = "eventing-config [path to config file]",
                   .aliases = {"eventing-configs"},
                   .example = "vorlane-cli generate eventing-config" + kExample,
                   .type = "eventing-config",
                   .generator = generateEventingConfig},
      .del = {.name = "eventing-configs",
              .aliases = {"eventing-config"},
              .example = "vorlane-cli delete eventing-configs --project myproject",
              .args = DeleteArgs::None},
      .deleteBy = {.mode = Kind::DeleteMode::Reset, .resetId = "eventing-config"},
      .exportAs = {"eventing-configs", "eventing-config"},
  };
  return kind;
}

// The meta key has the name of the {id} placeholder, so rename them together. The first exportAs
// entry must be spelled as in ExportOrder: `get all` compares the two exactly and skips a kind it
// can't match, without an error. Here eventing-triggers is tenth in that order, which gives its
// file the prefix "10".
const Kind& TriggerKind() {
  static const Kind kind{
      .fetch = {.kind = "eventing trigger",
                .listPath = "/v1/config/projects/{project}/eventing/triggers",
                .api = "/v1/config/projects/{project}/eventing/triggers/{id}",
                .meta = {{"id"}},
                .removeKeys = {"name"}},
      .get = {.name = "eventing-triggers",
              .aliases = {"eventing-trigger"},
              .type = "eventing-trigger"},
      .generate = {.use = "eventing-trigger [path to config file]",
                   .aliases = {"eventing-triggers"},
                   .example = "vorlane-cli generate eventing-trigger" + kExample,
                   .type = "eventing-triggers",
                   .generator = generateEventingTrigger},
      .del = {.name = "eventing-triggers",
              .aliases = {"eventing-trigger"},
              .example = "vorlane-cli delete eventing-triggers triggerID --project myproject"},
      .exportAs = {"eventing-triggers", "eventing-triggers"},
  };
  return kind;
}

// The URL segment is the singular "schema", while the command and the export file use "schemas";
// they are separate names and need not agree. The singular also works on the command line because
// it is listed as an alias.
const Kind& SchemaKind() {
  static const Kind kind{
      .fetch = {.kind = "eventing schema",
                .listPath = "/v1/config/projects/{project}/eventing/schema",
                .api = "/v1/config/projects/{project}/eventing/schema/{id}",
                .meta = {{"id"}}},
      .get = {.name = "eventing-schemas",
              .aliases = {"eventing-schema"},
              .type = "eventing-schema"},
      .generate = {.use = "eventing-schema [path to config file]",
                   .aliases = {"eventing-schemas"},
                   .example = "vorlane-cli generate eventing-schema" + kExample,
                   .type = "eventing-schema",
                   .generator = generateEventingSchema},
      .del = {.name = "eventing-schemas",
              .aliases = {"eventing-schema"},
              .example = "vorlane-cli delete eventing-schemas schemaID --project myproject"},
      .exportAs = {"eventing-schemas", "eventing-schema"},
  };
  return kind;
}

// Unlike the trigger row, this one names no keys to remove. The command groups add a subcommand
// only where generate.use, get.name or del.name is non-empty, so clearing one of them takes away
// just that command for rules.
const Kind& RuleKind() {
  static const Kind kind{
      .fetch = {.kind = "eventing rule",
                .listPath = "/v1/config/projects/{project}/eventing/rules",
                .api = "/v1/config/projects/{project}/eventing/rules/{id}",
                .meta = {{"id"}}},
      .get = {.name = "eventing-rules", .aliases = {"eventing-rule"}, .type = "eventing-rule"},
      .generate = {.use = "eventing-rule [path to config file]",
                   .aliases = {"eventing-rules"},
                   .example = "vorlane-cli generate eventing-rule" + kExample,
                   .type = "eventing-rule",
                   .generator = generateEventingRule},
      .del = {.name = "eventing-rules",
              .aliases = {"eventing-rule"},
              .example = "vorlane-cli delete eventing-rules ruleID --project myproject"},
      .exportAs = {"eventing-rules", "eventing-rule"},
  };
  return kind;
}

// The addresses are those of function-local statics, so the list can be copied and kept. Its order
// decides when subcommands are added, not how exported files are numbered: config is second here,
// yet comes before triggers in ExportOrder.
KindList Kinds() { return {&TriggerKind(), &ConfigKind(), &SchemaKind(), &RuleKind()}; }

// The fetchers share one signature so that they can be handed over as plain function values, as
// the completion functions do. The type is passed on unchanged, which leaves the choice of name to
// the caller.
Result<Objects> GetEventingConfig(const std::string& project, const std::string& type,
                                  const Filter& filter) {
  return FetchKind(ConfigKind(), project, type, filter);
}
Result<Objects> GetEventingTrigger(const std::string& project, const std::string& type,
                                   const Filter& filter) {
  return FetchKind(TriggerKind(), project, type, filter);
}
Result<Objects> GetEventingSchema(const std::string& project, const std::string& type,
                                  const Filter& filter) {
  return FetchKind(SchemaKind(), project, type, filter);
}
Result<Objects> GetEventingSecurityRule(const std::string& project, const std::string& type,
                                        const Filter& filter) {
  return FetchKind(RuleKind(), project, type, filter);
}

// The last argument, where the other deleters pass their prefix, stays empty: the row's Reset mode
// works on the one fixed id.
Status deleteEventingConfig(const std::string& project) {
  return DeleteKind(ConfigKind(), project, "", "");
}
Status deleteEventingTriggers(const std::string& project, const std::string& prefix) {
  return DeleteKind(TriggerKind(), project, "", prefix);
}
Status deleteEventingSchemas(const std::string& project, const std::string& prefix) {
  return DeleteKind(SchemaKind(), project, "", prefix);
}
Status deleteEventingRules(const std::string& project, const std::string& prefix) {
  return DeleteKind(RuleKind(), project, "", prefix);
}

}  // namespace vorlane::modules::eventing
