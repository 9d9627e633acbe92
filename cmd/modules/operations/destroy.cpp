#include "cmd/modules/operations/destroy.h"

#include "cmd/modules/operations/cluster.h"
#include "cmd/modules/project/project.h"
#include "cmd/utils/clock/clock.h"
#include "cmd/utils/credentials.h"
#include "cmd/utils/flags.h"
#include "cmd/utils/helm/helm.h"
#include "cmd/utils/kube/kube.h"
#include "cmd/utils/log.h"
#include "cmd/utils/paths.h"
#include "lib/term/visible.h"

namespace vorlane::modules::operations {

namespace {

using utils::LogInfo;

// Nothing ties the selected account to the cluster, so say whose projects go.
void nameTheServer() {
  // Without an accounts file there is nothing to read (and no error to log twice).
  auto account = utils::FileExists(utils::getAccountConfigPath())
                     ? utils::getSelectedAccount()
                     : Result<model::Account>(model::Account{});
  // A missing accounts file gives an empty account, which lands in the else branch together with a
  // failed read.
  if (account && !account->ServerURL.empty()) {
    LogInfo("Every project of the Vorlane server (" + account->ServerURL +
            ") of the selected account (" + account->ID + ") will be deleted");
  } else {
    LogInfo("No Vorlane account is selected: the projects to delete cannot be read");
  }
}

struct DestroyOptions {
  bool yes = false;
};

constexpr utils::FlagRow<DestroyOptions> kFlags[] = {{utils::Bind<&DestroyOptions::yes>, kYesFlag}};

Status actionDestroy(cli::Command&, const std::vector<std::string>&) {
  DestroyOptions o;
  utils::FillOptions(o, kFlags);
  return Destroy(o.yes);
}

}  // namespace

std::unique_ptr<cli::Command> DestroyCommand() {
  auto cmd = std::make_unique<cli::Command>("destroy");
  cmd->Short("Remove the vorlane cluster from kubernetes").Run(actionDestroy);
  utils::DeclareFlags(*cmd, kFlags);
  return cmd;
}

Status Destroy(bool yes) {
  auto releases = utils::HelmList(kClusterNamespace);
  if (!releases) return Fail(releases.error());
  // Having nothing to destroy is a success, so repeating the command after a finished run does no
  // harm.
  if (releases->empty()) {
    LogInfo(kClusterNotFound);
    return Ok();
  }
  // Only the first release is handled. The reference points into releases, which has to stay
  // unchanged until the last use below.
  const utils::HelmRelease& release = releases->front();
  nameTheServer();
  auto confirmed = Confirm("Vorlane cluster with id (" + term::Visible(release.name) +
                               ") will be destoryed, Do you want to continue",
                           yes);
  if (!confirmed) return Fail(confirmed.error());
  // Declining is a normal end, not an error, and nothing has been deleted yet.
  if (!*confirmed) return Ok();

  auto projects = project::GetProjectConfig("*", "projects", {});
  if (!projects) return Fail(projects.error());
  // Starts empty and is filled by the first deleteProject call; with no projects, no Kubernetes
  // client is made.
  std::unique_ptr<kube::Client> kube;
  for (const auto& p : *projects) {
    auto id = p.Meta.find("project");
    // Without a project id in its metadata there is nothing to delete by, so the entry is passed
    // over.
    if (id == p.Meta.end()) continue;
    VORLANE_TRY(deleteProject(id->second, kube));
  }
  VORLANE_TRY(utils::HelmUninstall(release.name, release.ns));
  VORLANE_TRY(utils::RemoveAccount(release.name));
  LogInfo("Vorlane cluster has been destroyed successfully 😢");
  return Ok();
}

Status deleteProject(const std::string& projectID, std::unique_ptr<kube::Client>& kube) {
  // One client for every poll and project: its connection is reused. Made
  // before the project goes, so a kubeconfig it cannot use deletes nothing.
  if (!kube) {
    auto made = utils::NewKubeClient();
    if (!made) return Fail(made.error());
    kube = std::move(*made);
  }
  VORLANE_TRY(project::DeleteProject(projectID));
  clock::Ticker ticker{std::chrono::seconds(kDeletionPeriodSeconds)};
  LogInfo("Waiting for project (" + projectID +
          ") to get deleted, this might take up to 3 minutes");
  // count is the number of status lines printed so far. With 17 lines allowed, polls 1 to 17 can
  // each print one and poll 18 gives up; at 10 seconds a poll that is the 3 minutes announced
  // above.
  for (int count = 0;;) {
    ticker.Wait();
    auto namespaces = kube->ListNamespaces();
    if (!namespaces) return Fail(namespaces.error());
    // The name must match exactly: a namespace such as "shop-v1" does not keep the wait for "shop"
    // going.
    auto ns = std::find_if(namespaces->begin(), namespaces->end(),
                           [&](const kube::Namespace& n) { return n.name == projectID; });
    // Tested before the limit, so a namespace that is gone at the final poll still counts as
    // deleted.
    if (ns == namespaces->end()) {
      LogInfo("Successfully deleted project (" + projectID + ")");
      return Ok();
    }
    if (count >= kDeletionStatusLines) {
      LogInfo("Deleting project (" + projectID + ") is taking to much time, skipping project (" +
              projectID + ")");
      // Running out of time is reported as success on purpose of the loop in Destroy: one slow
      // namespace does not stop the remaining projects or the uninstall.
      return Ok();
    }
    LogInfo("Project deletion status (" + ns->phase + ")");
    ++count;
  }
}

}  // namespace vorlane::modules::operations
