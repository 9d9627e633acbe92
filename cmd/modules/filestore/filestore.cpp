// The file-store kinds' rows.
#include "cmd/modules/filestore/filestore.h"

namespace vorlane::modules::filestore {

namespace {

// The leading space matters, because the text is appended directly to "vorlane-cli generate
// filestore-rule" and its config counterpart.
const std::string kExample = " config.yaml --project myproject --log-level info";

}  // namespace

const Kind& RuleKind() {
  // Built on the first call and never rebuilt, so the pointer that Kinds() hands out stays valid
  // for the whole run. The first exportAs entry, filestore-rules, is the name `get all` looks up
  // in ExportOrder, where it is eighth and so gets the prefix "08".
  static const Kind kind{
      .fetch = {.kind = "file-store rule",
                .listPath = "/v1/config/projects/{project}/file-storage/rules",
                .api = "/v1/config/projects/{project}/file-storage/rules/{id}",
                .meta = {{"id"}},
                .removeKeys = {"name"}},
      .get = {.name = "filestore-rules", .aliases = {"filestore-rule"}, .type = "filestore-rule"},
      .generate = {.use = "filestore-rule [path to config file]",
                   .aliases = {"filestore-rules"},
                   .example = "vorlane-cli generate filestore-rule" + kExample,
                   .type = "filestore-rule",
                   .generator = generateFilestoreRule},
      .del = {.name = "filestore-rules",
              .aliases = {"filestore-rule"},
              .example = "vorlane-cli delete filestore-rules ruleID --project myproject"},
      .exportAs = {"filestore-rules", "filestore-rule"},
  };
  return kind;
}

// One configuration per project: posting the transport's empty body over it
// leaves an empty one.
const Kind& ConfigKind() {
  // With a single config per project, get and delete take no arguments and listing goes through
  // ListSingletons. The resetId must equal the id written by generateFilestoreConfig. The export
  // file name is the singular filestore-config because ExportOrder spells it so; the plural there
  // would silently drop the config from `get all`.
  static const Kind kind{
      .fetch = {.listPath = "/v1/config/projects/{project}/file-storage/config",
                .api = "/v1/config/projects/{project}/file-storage/config/{id}",
                .list = ListSingletons},
      .get = {.name = "filestore-configs",
              .aliases = {"filestore-config"},
              .type = "filestore-config",
              .args = ArgRule::None},
      .generate = {.use = "filestore-config [path to config file]",
                   .aliases = {"filestore-configs"},
                   .example = "vorlane-cli generate filestore-config" + kExample,
                   .type = "filestore-config",
                   .generator = generateFilestoreConfig},
      .del = {.name = "filestore-configs",
              .aliases = {"filestore-config"},
              .example = "vorlane-cli delete filestore-configs --project myproject",
              .args = DeleteArgs::None},
      .deleteBy = {.mode = Kind::DeleteMode::Reset, .resetId = "filestore-config"},
      .exportAs = {"filestore-config", "filestore-configs"},
  };
  return kind;
}

// Rules come first here, but the export puts the config before them: file numbers follow
// ExportOrder and not this list.
KindList Kinds() { return {&RuleKind(), &ConfigKind()}; }

// Paths and listing method come from the row, so a changed URL needs an edit there and none here.
Result<Objects> GetFileStoreConfig(const std::string& project, const std::string& type,
                                   const Filter& params) {
  return FetchKind(ConfigKind(), project, type, params);
}
Result<Objects> GetFileStoreRule(const std::string& project, const std::string& type,
                                 const Filter& params) {
  return FetchKind(RuleKind(), project, type, params);
}

// There is no prefix to pass, since the row's Reset mode addresses the fixed resetId.
Status deleteFileStoreConfig(const std::string& project) {
  return DeleteKind(ConfigKind(), project, "", "");
}
Status deleteFileStoreRule(const std::string& project, const std::string& prefix) {
  return DeleteKind(RuleKind(), project, "", prefix);
}

}  // namespace vorlane::modules::filestore
