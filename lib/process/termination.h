// How a run with its own process group hears of a request to end this
// process, and how it then ends it (see Options::ownProcessGroup).
#pragma once

namespace vorlane::process::internal {

// Catches SIGTERM, SIGHUP and SIGINT for its lifetime (process-wide, so it
// does not matter which thread the kernel picks).
class TerminationWatch {
 public:
  TerminationWatch();
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;
  // Readable once a request has arrived (and stays so).
  int fd() const;
  // The first signal caught, or 0.
  int Caught() const;
};

// Runs the registered clean-ups and exits with 128 + signal.
[[noreturn]] void EndAfterTermination(int signal);

}  // namespace vorlane::process::internal
