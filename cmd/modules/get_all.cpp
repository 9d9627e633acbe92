// `get all`: the whole project into numbered files, in the order apply sends them.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cmd/modules/areas.h"
#include "cmd/modules/config_file.h"
#include "cmd/utils/file/file.h"
#include "cmd/utils/log.h"

namespace vorlane::modules {

namespace {

// The exported kinds in the order of their files, the order apply sends them.
std::vector<const Kind*> exportOrder(const KindList& kinds) {
  std::vector<const Kind*> steps;
  for (const Kind* kind : kinds)
    if (!kind->exportAs.order.empty()) steps.push_back(kind);
  std::stable_sort(steps.begin(), steps.end(), [](const Kind* a, const Kind* b) {
    return a->exportAs.order < b->exportAs.order;
  });
  return steps;
}

Status enterDirectory(const std::string& dir) {
  VORLANE_TRY(file::File().MkdirAll(dir, 0777));
  if (::chdir(dir.c_str()) != 0) return Fail("chdir " + dir + ": " + std::strerror(errno), errno);
  return Ok();
}

Status getAllProjects(const std::vector<const Kind*>& steps, const std::vector<std::string>& args) {
  VORLANE_TRY_ASSIGN(auto project, RequireProject());
  if (args.empty())
    return Fail(utils::LogError("Directory not specified as an arguement to store config files"));
  VORLANE_TRY(enterDirectory(args[0]));
  for (const Kind* kind : steps) {
    const auto& as = kind->exportAs;
    VORLANE_TRY(streamConfigFile(as.order, as.file, [&](const ObjectSink& sink) {
      return StreamKind(*kind, project, as.type, {}, sink);
    }));
  }
  return Ok();
}

}  // namespace

GetCommand GetAllCommand(const KindList& kinds) {
  GetCommand g;
  g.name = "all";
  g.shortHelp = "Gets entire project config";
  g.action = [steps = exportOrder(kinds)](cli::Command&, const std::vector<std::string>& args) {
    return getAllProjects(steps, args);
  };
  return g;
}

}  // namespace vorlane::modules
