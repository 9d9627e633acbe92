// add database's wait: the pod watch and the start limit race, and whichever
// delivers first decides. The watch runs on a thread of its own; the limit is
// kept by the clock seam.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "cmd/modules/addons/addons.h"
#include "cmd/utils/clock/clock.h"
#include "cmd/utils/kube/kube.h"
#include "cmd/utils/log.h"

namespace vorlane::modules::addons {

namespace {

using utils::LogInfo;

struct Mailbox {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<kube::WatchEvent> events;
};

}  // namespace

Status waitForDatabase(const std::string& name) {
  auto kube = utils::NewKubeClient();
  if (!kube) return Fail(kube.error());
  std::string selector = "app=" + name;
  // Listing first makes a refused watch fail here, before the wait starts;
  // the watch then goes on from the list's version.
  auto listed = (*kube)->ListPods(kDatabaseNamespace, selector);
  if (!listed) return Fail(listed.error());

  auto& clock = clock::Clock();
  const auto deadline = clock.Now() + std::chrono::seconds(kStartLimitSeconds);
  Mailbox box;
  box.events.assign(listed->pods.begin(), listed->pods.end());
  std::atomic<bool> cancel{false};
  kube::WatchLimits limits;
  limits.cancel = &cancel;
  limits.resourceVersion = listed->resourceVersion;
  limits.secondsLeft = [&] {
    auto left =
        std::chrono::duration_cast<std::chrono::seconds>(deadline - clock::Clock().Now()).count();
    return left > 0 ? left : 0;
  };
  std::thread watcher([&] {
    auto st =
        (*kube)->WatchPods(kDatabaseNamespace, selector, limits, [&](const kube::WatchEvent& ev) {
          std::lock_guard lock(box.mutex);
          box.events.push_back(ev);
          box.cv.notify_all();
          return !cancel.load();
        });
    // A watch that breaks delivers nothing more; the limit still ends the wait.
    if (!st) utils::LogDebug("The pod watch ended", {{"error", st.error().message}});
  });

  LogInfo("Waiting for database to start...");
  {
    std::unique_lock lock(box.mutex);
    while (true) {
      if (!clock.WaitUntil(box.cv, lock, deadline, [&] { return !box.events.empty(); })) {
        LogInfo("Database has been provisioned on kubernetes cluster");
        LogInfo(
            "But it is taking to much time to start, check if you have enough resource on the "
            "cluster");
        break;
      }
      kube::WatchEvent ev = std::move(box.events.front());
      box.events.pop_front();
      if (!ev.isPod) continue;
      if (ev.phase == "Running") {
        LogInfo("Database is up & running, use this domain name (" + name + "." +
                kDatabaseNamespace +
                ".svc.cluster.local) in lookdeck for adding database to vorlane");
        break;
      }
      LogInfo("Database pod status (" + ev.phase + ")");
    }
    cancel = true;
  }
  watcher.join();
  return Ok();
}

}  // namespace vorlane::modules::addons
