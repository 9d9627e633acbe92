#include "cmd/modules/areas.h"

namespace vorlane::modules {

GetCommand GetAllCommand() {
  GetCommand g;
  g.name = "all";
  g.shortHelp = "Gets entire project config";
  g.action = [](cli::Command&, const std::vector<std::string>&) -> Status {
    return Fail("not available yet");
  };
  return g;
}

}  // namespace vorlane::modules
