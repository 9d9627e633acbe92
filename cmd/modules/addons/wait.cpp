// add database's wait: the pod watch and the start limit race, and whichever
// delivers first decides. Everything that talks to the cluster (the
// credential, the first list, the watch) runs on a thread of its own, so the
// limit, kept by the clock seam, bounds the whole wait.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cmd/modules/addons/addons.h"
#include "cmd/utils/clock/clock.h"
#include "cmd/utils/kube/kube.h"
#include "cmd/utils/log.h"

namespace vorlane::modules::addons {

namespace {

using utils::LogInfo;

// How long a watcher that was told to stop may take before it is left behind
// (a request ends within milliseconds of being cancelled).
constexpr auto kStopGrace = std::chrono::seconds(3);

// Shared with the watcher thread, which may outlive the wait.
struct Mailbox {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<kube::WatchEvent> events;
  std::optional<Error> failure;  // the client or the first list failed
  bool finished = false;
  std::atomic<bool> cancel{false};
};

void watch(const std::shared_ptr<Mailbox>& box, const std::string& selector,
           clock::TimePoint deadline) {
  auto deliver = [&](std::optional<Error> failure, std::vector<kube::WatchEvent> events) {
    std::lock_guard lock(box->mutex);
    if (failure) box->failure = std::move(failure);
    box->events.insert(box->events.end(), events.begin(), events.end());
    box->cv.notify_all();
  };
  auto kube = utils::NewKubeClient();
  if (!kube) return deliver(kube.error(), {});
  // Listing first makes a refused watch fail here; the watch then goes on
  // from the list's version.
  auto listed = (*kube)->ListPods(kDatabaseNamespace, selector, &box->cancel);
  if (!listed) return deliver(listed.error(), {});
  deliver(std::nullopt, std::move(listed->pods));

  kube::WatchLimits limits;
  limits.cancel = &box->cancel;
  limits.resourceVersion = listed->resourceVersion;
  limits.secondsLeft = [deadline] {
    auto left =
        std::chrono::duration_cast<std::chrono::seconds>(deadline - clock::Clock().Now()).count();
    return left > 0 ? left : 0;
  };
  auto st =
      (*kube)->WatchPods(kDatabaseNamespace, selector, limits, [&](const kube::WatchEvent& ev) {
        deliver(std::nullopt, {ev});
        return !box->cancel.load();
      });
  // A watch that breaks delivers nothing more; the limit still ends the wait.
  if (!st) utils::LogDebug("The pod watch ended", {{"error", st.error().message}});
}

}  // namespace

Status waitForDatabase(const std::string& name) {
  auto& clock = clock::Clock();
  const auto deadline = clock.Now() + std::chrono::seconds(kStartLimitSeconds);
  auto box = std::make_shared<Mailbox>();
  std::thread watcher([box, selector = "app=" + name, deadline] {
    watch(box, selector, deadline);
    std::lock_guard lock(box->mutex);
    box->finished = true;
    box->cv.notify_all();
  });

  LogInfo("Waiting for database to start...");
  std::optional<Error> failed;
  {
    std::unique_lock lock(box->mutex);
    std::string lastPhase;
    while (true) {
      if (!clock.WaitUntil(box->cv, lock, deadline,
                           [&] { return !box->events.empty() || box->failure; })) {
        LogInfo("Database has been provisioned on kubernetes cluster");
        LogInfo(
            "But it is taking to much time to start, check if you have enough resource on the "
            "cluster");
        break;
      }
      if (box->events.empty()) {
        failed = std::move(box->failure);
        break;
      }
      kube::WatchEvent ev = std::move(box->events.front());
      box->events.pop_front();
      if (!ev.isPod) continue;
      if (ev.phase == "Running") {
        LogInfo("Database is up & running, use this domain name (" + name + "." +
                kDatabaseNamespace +
                ".svc.cluster.local) in lookdeck for adding database to vorlane");
        break;
      }
      // A stream repeating one phase says nothing new.
      if (ev.phase != lastPhase) LogInfo("Database pod status (" + ev.phase + ")");
      lastPhase = ev.phase;
    }
    box->cancel = true;
    // A watcher stuck where no cancel reaches (a credential plugin, say) is
    // left to end with the process rather than hold the command.
    bool ended = box->cv.wait_for(lock, kStopGrace, [&] { return box->finished; });
    if (!ended) {
      lock.unlock();
      watcher.detach();
    }
  }
  if (watcher.joinable()) watcher.join();
  if (failed) return Fail(*failed);
  return Ok();
}

}  // namespace vorlane::modules::addons
