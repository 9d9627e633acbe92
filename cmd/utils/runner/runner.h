// The process seam: every child process of the program starts through Runner().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/core/result.h"
#include "lib/process/process.h"

namespace vorlane::runner {

// Interface of the seam; the real implementation runs the program.
class runnerInterface {
 public:
  virtual ~runnerInterface() = default;
  // Runs argv[0] found on PATH with argv; see process::Run.
  virtual Result<process::Outcome> Run(const std::vector<std::string>& argv,
                                       const process::Options& options) = 0;
};

runnerInterface& Runner();
// Replaces the seam (tests); null restores the real one. Returns the previous one.
std::unique_ptr<runnerInterface> SetRunner(std::unique_ptr<runnerInterface> next);

}  // namespace vorlane::runner
