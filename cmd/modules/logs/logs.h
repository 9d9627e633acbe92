// The logs family: one replica's log stream, read once or followed.
#pragma once

#include <string>
#include <vector>

#include "cmd/utils/transport/transport.h"
#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::modules::logs {

// The family's ready commands (just `logs`), attached to the root.
cli::Commands GetSubCommands();

// What one `logs` run asks the server for.
struct LogsOptions {
  std::string project;
  std::string taskID;
  std::string replicaID;
  bool follow = false;
  std::string since;      // passed on as typed
  std::string sinceTime;  // passed on as typed
  std::string tail;       // passed on as typed
};

// The request path with its query: keys in byte order, empty values kept,
// "follow" only when following. Fails when both since and since-time are set.
Result<std::string> ServiceLogsPath(const LogsOptions& options);

// Builds the request and copies the stream to standard output until it ends.
Status GetServiceLogs(const LogsOptions& options);

// The ids of every replica of every service of the project, in the server's order.
Result<std::vector<std::string>> getServiceStatus(const std::string& project,
                                                  const std::string& commandName,
                                                  const transport::Params& params);

// Completion of the replica id and of --task-id values.
cli::Completions replicaIDsAutoCompleteFun(cli::Command& command,
                                           const std::vector<std::string>& args,
                                           const std::string& current);
cli::Completions taskIDsAutoCompleteFun(cli::Command& command, const std::vector<std::string>& args,
                                        const std::string& current);

}  // namespace vorlane::modules::logs
