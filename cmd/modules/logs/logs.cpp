#include "cmd/modules/logs/logs.h"

#include "cmd/utils/default_project.h"
#include "cmd/utils/log.h"
#include "lib/cli/registry.h"

namespace vorlane::modules::logs {

namespace {

using cli::FlagType;
using utils::LogError;

struct FlagRow {
  const char* name;
  FlagType type;
  const char* def;
  const char* help;
};

constexpr FlagRow kFlags[] = {
    {"task-id", FlagType::String, "", "The unique id for the task"},
    {"follow", FlagType::Bool, "false", "Follow log output"},
    {"since", FlagType::String, "",
     "Only return logs newer than a relative duration like 5s, 2m, or 3h. Defaults to all logs. "
     "Only one of\nsince-time / since may be used."},
    {"since-time", FlagType::String, "",
     "Only return logs after a specific date (RFC3339). Defaults to all logs. Only one of "
     "since-time /\nsince may be used."},
    {"tail", FlagType::String, "",
     "Lines of recent log file to display. Defaults to -1 with no selector, showing all log "
     "lines otherwise"},
};

constexpr const char* kExample =
    "1) vorlane-cli logs service1--v1 --project myproject --follow\n"
    "2) vorlane-cli logs service1--v1 --project myproject --follow --task-id greeting";

// The run's options, read from the registry in this one place.
LogsOptions optionsFromRegistry(std::string project, std::string replicaID) {
  auto& reg = cli::Registry::Get();
  return {.project = std::move(project),
          .taskID = reg.GetString("task-id"),
          .replicaID = std::move(replicaID),
          .follow = reg.GetBool("follow"),
          .since = reg.GetString("since"),
          .sinceTime = reg.GetString("since-time"),
          .tail = reg.GetString("tail")};
}

Status actionGetServiceLogs(cli::Command&, const std::vector<std::string>& args) {
  auto project = utils::GetProjectID();
  if (!project) return Fail(LogError("Project not specified in flag"));
  if (args.empty()) return Fail(LogError("Replica name not provide"));
  return GetServiceLogs(optionsFromRegistry(*project, args[0]));
}

}  // namespace

cli::Commands GetSubCommands() {
  auto cmd = std::make_unique<cli::Command>("logs [replica-id]");
  cmd->Example(kExample);
  for (const auto& f : kFlags) cmd->AddFlag(f.name, f.type, f.def, f.help);
  if (!cmd->RegisterFlagCompletion("task-id", taskIDsAutoCompleteFun))
    utils::LogDebug("Unable to provide suggetion for flag ('task-id')");
  cmd->ValidArgs(replicaIDsAutoCompleteFun);
  cmd->PreRun([](cli::Command& self, const std::vector<std::string>&) {
    auto& reg = cli::Registry::Get();
    for (const char* name : {"project", "task-id", "follow", "since", "since-time", "tail"}) {
      auto bound = reg.BindFlag(name, self.LookupFlag(name));
      if (!bound) LogError(std::string("Unable to bind the flag ('") + name + "')", bound.error());
    }
  });
  cmd->Run(actionGetServiceLogs);
  cli::Commands out;
  out.push_back(std::move(cmd));
  return out;
}

}  // namespace vorlane::modules::logs
