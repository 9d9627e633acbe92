#include "cmd/families.h"

namespace vorlane::cmd {

std::vector<Family> CommandFamilies() {
  return {};
}

cli::CompletionFunc ProjectIDCompletion() {
  return [](cli::Command&, const std::vector<std::string>&, const std::string&) {
    return cli::Completions{};
  };
}

}  // namespace vorlane::cmd
