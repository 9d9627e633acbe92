/*
 * Builds the `logs` command and turns its flags into a request for the streaming code. The flag
 * table declares what can be typed; when the command runs, the action resolves the project, takes
 * the first argument as the replica id and collects the other options from the registry.
 * GetServiceLogs then does the rest, so neither the time values nor the line count is parsed here.
 */
#include "cmd/modules/logs/logs.h"

#include "cmd/utils/default_project.h"
#include "cmd/utils/flags.h"
#include "cmd/utils/log.h"
#include "lib/cli/registry.h"

namespace vorlane::modules::logs {

namespace {

using cli::FlagType;
using utils::LogError;

// The names here are the registry keys that optionsFromRegistry reads, so a rename has to be made
// in both places.
std::vector<utils::FlagRow> logsFlags() {
  return {
      {.name = "task-id", .help = "The unique id for the task"},
      {.name = "follow", .type = FlagType::Bool, .def = "false", .help = "Follow log output"},
      {.name = "since",
       .help = "Only return logs newer than a relative duration like 5s, 2m, or 3h. Defaults to "
               "all logs. Only one of\nsince-time / since may be used."},
      {.name = "since-time",
       .help = "Only return logs after a specific date (RFC3339). Defaults to all logs. Only one "
               "of since-time /\nsince may be used."},
      {.name = "tail",
       .help = "Lines of recent log file to display. Defaults to -1 with no selector, showing all "
               "log lines otherwise"},
  };
}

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
  // The global --project answers to this command's key as well.
  cmd->PreRun([](cli::Command& self, const std::vector<std::string>&) {
    // A failed bind is logged and does not stop the run from here.
    if (auto bound = cli::Registry::Get().BindFlag("project", self.LookupFlag("project")); !bound)
      LogError("Unable to bind the flag ('project')", bound.error());
  });
  utils::DeclareFlags(*cmd, logsFlags());
  // Losing completion costs suggestions and nothing else, so a failure is a debug line and the
  // command is still built.
  if (!cmd->RegisterFlagCompletion("task-id", taskIDsAutoCompleteFun))
    utils::LogDebug("Unable to provide suggetion for flag ('task-id')");
  cmd->ValidArgs(replicaIDsAutoCompleteFun);
  cmd->Run(actionGetServiceLogs);
  cli::Commands out;
  // Ownership moves into the list here and leaves cmd empty, so the setup of the command has to be
  // finished before this line.
  out.push_back(std::move(cmd));
  return out;
}

}  // namespace vorlane::modules::logs
