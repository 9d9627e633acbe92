#include "cmd/modules/logs/logs.h"

#include "cmd/utils/default_project.h"
#include "cmd/utils/flags.h"
#include "cmd/utils/log.h"

namespace vorlane::modules::logs {

namespace {

using utils::LogError;

constexpr utils::FlagRow<LogsOptions> kFlags[] = {
    {utils::Bind<&LogsOptions::taskID>, {.name = "task-id", .help = "The unique id for the task"}},
    {utils::Bind<&LogsOptions::follow>,
     {.name = "follow", .def = "false", .help = "Follow log output"}},
    {utils::Bind<&LogsOptions::since>,
     {.name = "since",
      .help = "Only return logs newer than a relative duration like 5s, 2m, or 3h. Defaults to "
              "all logs. Only one of\nsince-time / since may be used."}},
    {utils::Bind<&LogsOptions::sinceTime>,
     {.name = "since-time",
      .help = "Only return logs after a specific date (RFC3339). Defaults to all logs. Only one "
              "of since-time /\nsince may be used."}},
    {utils::Bind<&LogsOptions::tail>,
     {.name = "tail",
      .help = "Lines of recent log file to display. Defaults to -1 with no selector, showing all "
              "log lines otherwise"}},
};

constexpr const char* kExample =
    "1) vorlane-cli logs service1--v1 --project myproject --follow\n"
    "2) vorlane-cli logs service1--v1 --project myproject --follow --task-id greeting";

// The run's options, read from the registry in this one place.
LogsOptions optionsFromRegistry(std::string project, std::string replicaID) {
  LogsOptions o{.project = std::move(project), .replicaID = std::move(replicaID)};
  utils::FillOptions(o, kFlags);
  return o;
}

// The project is checked before the arguments, so a run that lacks both reports the project alone.
// The empty check has to precede args[0]; further arguments are ignored.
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
  utils::DeclareFlags(*cmd, kFlags);
  if (!cmd->RegisterFlagCompletion("task-id", taskIDsAutoCompleteFun))
    utils::LogDebug("Unable to provide suggetion for flag ('task-id')");
  cmd->ValidArgs(replicaIDsAutoCompleteFun);
  cmd->Run(actionGetServiceLogs);
  cli::Commands out;
  out.push_back(std::move(cmd));
  return out;
}

}  // namespace vorlane::modules::logs
