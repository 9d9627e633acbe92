#include "cmd/modules/addons/addons.h"

namespace vorlane::modules::addons {

// Offers nothing until the local container listing is wired in.
cli::Completions removeDatabaseAutoCompleteFun(cli::Command&, const std::vector<std::string>& args,
                                               const std::string&) {
  if (!args.empty()) return {};
  return {};
}

}  // namespace vorlane::modules::addons
