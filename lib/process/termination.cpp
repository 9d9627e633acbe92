/*
 * Turns termination signals into something a poll loop can see, and ends the process after running
 * the registered clean-ups. While at least one TerminationWatch lives, the handler records the
 * signal and writes a byte to a pipe whose read end fd() returns. The signal number and the pipe
 * are shared by the whole process.
 */
#include "lib/process/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "lib/process/process.h"

namespace vorlane::process {

namespace {

constexpr int kWatched[] = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> caught{0};
int wakeFds[2] = {-1, -1};

void onSignal(int sig) {
  int expected = 0;
  // Only the first signal is kept: SIGINT after SIGTERM leaves SIGTERM.
  caught.compare_exchange_strong(expected, sig);
  int saved = errno;
  char byte = 1;
  (void)!::write(wakeFds[1], &byte, 1);
  errno = saved;
}

struct Watching {
  std::mutex mutex;
  int depth = 0;
  struct sigaction old[3]{};
};

Watching& watching() {
  static Watching* w = new Watching;
  return *w;
}

struct CleanUps {
  std::mutex mutex;
  std::vector<const std::function<void()>*> live;
};

CleanUps& cleanUps() {
  // Never destroyed: a run may end the process while statics go away.
  static CleanUps* c = new CleanUps;
  return *c;
}

}  // namespace

namespace internal {

TerminationWatch::TerminationWatch() {
  auto& w = watching();
  std::lock_guard lock(w.mutex);
  // Only the outermost watch installs handlers; a nested one would save onSignal as the old
  // action.
  if (w.depth++ > 0) return;
  // Non-blocking, so a full pipe cannot hang the handler.
  if (wakeFds[0] < 0 && ::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) wakeFds[0] = wakeFds[1] = -1;
  struct sigaction act {};
  act.sa_handler = onSignal;
  act.sa_flags = SA_RESTART;
  sigemptyset(&act.sa_mask);
  for (size_t i = 0; i < std::size(kWatched); ++i) sigaction(kWatched[i], &act, &w.old[i]);
}

TerminationWatch::~TerminationWatch() {
  auto& w = watching();
  std::lock_guard lock(w.mutex);
  if (--w.depth > 0) return;
  for (size_t i = 0; i < std::size(kWatched); ++i) sigaction(kWatched[i], &w.old[i], nullptr);
}

int TerminationWatch::fd() const { return wakeFds[0]; }

int TerminationWatch::Caught() const { return caught.load(); }

void EndAfterTermination(int signal) {
  auto& c = cleanUps();
  {
    // Held while the clean-ups run, so none may create or destroy a CleanUpOnTermination: that
    // would deadlock.
    std::lock_guard lock(c.mutex);
    for (const auto* cleanUp : c.live) (*cleanUp)();
  }
  // _exit skips stdio flushing, so it is done here.
  std::fflush(nullptr);
  ::_exit(128 + signal);
}

}  // namespace internal

CleanUpOnTermination::CleanUpOnTermination(std::function<void()> cleanUp)
    : cleanUp_(std::move(cleanUp)) {
  auto& c = cleanUps();
  std::lock_guard lock(c.mutex);
  // The list holds the member's address, so the object must stay in place until its destructor
  // removes it.
  c.live.push_back(&cleanUp_);
}

CleanUpOnTermination::~CleanUpOnTermination() {
  auto& c = cleanUps();
  std::lock_guard lock(c.mutex);
  std::erase(c.live, &cleanUp_);
}

}  // namespace vorlane::process
