// The file-store kinds' rows of the get, generate and delete commands.
#include "cmd/modules/filestore/filestore.h"

#include "cmd/modules/areas.h"

namespace vorlane::modules::filestore {

cli::CompletionFunc fileStoreRulesAutoCompleteFun() {
  return MetaCompletion(GetFileStoreRule, "filestore-rule", "id");
}

namespace {

std::vector<GetCommand> getRows() {
  return {
      {.name = "filestore-rules", .aliases = {"filestore-rule"}, .type = "filestore-rule",
       .fetcher = GetFileStoreRule, .completion = fileStoreRulesAutoCompleteFun()},
      {.name = "filestore-configs", .aliases = {"filestore-config"}, .type = "filestore-config",
       .args = ArgRule::None, .fetcher = GetFileStoreConfig},
  };
}

std::vector<GenerateCommand> generateRows() {
  const std::string tail = " config.yaml --project myproject --log-level info";
  return {
      {"filestore-rule [path to config file]", {"filestore-rules"},
       "vorlane-cli generate filestore-rule" + tail, generateFilestoreRule},
      {"filestore-config [path to config file]", {"filestore-configs"},
       "vorlane-cli generate filestore-config" + tail, generateFilestoreConfig},
  };
}

std::vector<DeleteCommand> deleteRows() {
  return {
      {"filestore-rules", {"filestore-rule"},
       "vorlane-cli delete filestore-rules ruleID --project myproject", DeleteArgs::Prefix,
       [](const std::string& project, const std::string&, const std::string& prefix) {
         return deleteFileStoreRule(project, prefix);
       },
       fileStoreRulesAutoCompleteFun()},
      {"filestore-configs", {"filestore-config"},
       "vorlane-cli delete filestore-configs --project myproject", DeleteArgs::None,
       [](const std::string& project, const std::string&, const std::string&) {
         return deleteFileStoreConfig(project);
       }},
  };
}

}  // namespace

Kinds GetKinds() { return {getRows(), generateRows(), deleteRows()}; }

}  // namespace vorlane::modules::filestore
