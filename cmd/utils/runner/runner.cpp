/*
 * Holds the one replaceable object that starts child processes; by default it forwards to
 * process::Run.
 */
#include "cmd/utils/runner/runner.h"

namespace vorlane::runner {

namespace {

class def : public runnerInterface {
 public:
  Result<process::Outcome> Run(const std::vector<std::string>& argv,
                               const process::Options& options) override {
    return process::Run(argv, options);
  }
};

std::unique_ptr<runnerInterface>& current() {
  static std::unique_ptr<runnerInterface> seam = std::make_unique<def>();
  return seam;
}

}  // namespace

// The reference is valid only while that runner lives; after SetRunner, the caller of SetRunner
// owns the old one.
runnerInterface& Runner() { return *current(); }

std::unique_ptr<runnerInterface> SetRunner(std::unique_ptr<runnerInterface> next) {
  auto prev = std::move(current());
  current() = next ? std::move(next) : std::make_unique<def>();
  return prev;
}

}  // namespace vorlane::runner
