// destroy: deletes every project of the selected account's server, waits for
// each project's namespace to go, then uninstalls the cluster release and
// forgets the cluster's stored accounts.
#pragma once

#include <memory>
#include <string>

#include "lib/cli/command.h"
#include "lib/core/result.h"
#include "lib/kube/client.h"

namespace vorlane::modules::operations {

std::unique_ptr<cli::Command> DestroyCommand();

// Asks before anything is deleted unless yes answers the question.
Status Destroy(bool yes = false);

// How long the namespace wait polls, and how many status lines it gives
// before it skips the project.
inline constexpr int kDeletionPeriodSeconds = 10;
inline constexpr int kDeletionStatusLines = 17;

// Deletes the project on the server and waits until the namespace of its
// name is gone, polling the cluster through `kube` (made on first use).
Status deleteProject(const std::string& projectID, std::unique_ptr<kube::Client>& kube);

}  // namespace vorlane::modules::operations
