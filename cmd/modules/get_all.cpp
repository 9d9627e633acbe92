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

// One file to write: its number as text and the kind that fills it. The kind is not owned and must
// outlive the step.
struct ExportStep {
  std::string prefix;  // "01"
  const Kind* kind;
};

// The exported kinds in the order of their files.
std::vector<ExportStep> exportSteps(const KindList& kinds) {
  std::vector<ExportStep> steps;
  const auto& order = ExportOrder();
  for (size_t i = 0; i < order.size(); ++i) {
    auto kind = std::find_if(kinds.begin(), kinds.end(),
                             [&](const Kind* k) { return k->exportAs.file == order[i]; });
    // A kind missing from the list is skipped, but its number stays used, so the other files keep
    // theirs.
    if (kind == kinds.end()) continue;
    std::string prefix = std::to_string(i + 1);
    // Padding to two digits keeps the files in order when sorted by name: "09" sorts before "10",
    // while "9" would not.
    if (prefix.size() < 2) prefix.insert(0, "0");
    steps.push_back({std::move(prefix), *kind});
  }
  return steps;
}

Status enterDirectory(const std::string& dir) {
  VORLANE_TRY(file::File().MkdirAll(dir, 0777));
  // This changes the working directory of the whole process, and it is not changed back. A
  // relative path given later is resolved from the new directory.
  if (::chdir(dir.c_str()) != 0) return Fail("chdir " + dir + ": " + std::strerror(errno), errno);
  return Ok();
}

// The project and the argument are checked before the directory is created, so a bad call leaves
// nothing behind. The first step that fails ends the export, and later kinds are not fetched.
Status getAllProjects(const std::vector<ExportStep>& steps, const std::vector<std::string>& args) {
  VORLANE_TRY_ASSIGN(auto project, RequireProject());
  if (args.empty())
    return Fail(utils::LogError("Directory not specified as an arguement to store config files"));
  VORLANE_TRY(enterDirectory(args[0]));
  for (const auto& [prefix, kind] : steps) {
    const auto& as = kind->exportAs;
    // The callback receives a sink and passes it to StreamKind, so objects go towards the file
    // without being collected here.
    VORLANE_TRY(streamConfigFile(prefix, as.file, [&](const ObjectSink& sink) {
      return StreamKind(*kind, project, as.type, {}, sink);
    }));
  }
  return Ok();
}

}  // namespace

// The position sets the file number, so inserting a name shifts the numbers of those after it.
// Each name must equal the exportAs.file of its kind.
const std::vector<std::string>& ExportOrder() {
  // What other objects refer to comes first.
  static const std::vector<std::string> order{
      "projects",         "secrets",           "db-configs",       "db-rules",
      "db-schemas",       "db-prepared-query", "filestore-config", "filestore-rules",
      "eventing-configs", "eventing-triggers", "eventing-rules",   "eventing-schemas",
      "remote-services",  "services",          "service-routes",   "ingress-global",
      "ingress-routes",   "auth-providers",    "letsencrypt",
  };
  return order;
}

GetCommand GetAllCommand(const KindList& kinds) {
  GetCommand g;
  g.name = "all";
  g.shortHelp = "Gets entire project config";
  g.action = [steps = exportSteps(kinds)](const std::vector<std::string>& args,
                                          const utils::ListingForm&) {
    return getAllProjects(steps, args);
  };
  return g;
}

}  // namespace vorlane::modules
