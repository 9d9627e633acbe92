// vorlane-cli: the command-line client of Vorlane.
#include <string>
#include <vector>

#include "cmd/root.h"
#include "cmd/utils/hint.h"
#include "cmd/utils/log.h"
#include "lib/cli/runner.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Candidates travel on standard output; log lines must never join them.
  if (!args.empty() && args[0] == vorlane::cli::kCompleteCommand) {
    vorlane::utils::SetLogSink(vorlane::utils::Sink::Discard);
    vorlane::cmd::PrepareCompletionRun();
  }
  // The tree lives as long as the process: freeing it command by command at exit
  // costs about as much as building it, for nothing.
  static vorlane::cli::Command* const root = vorlane::cmd::GetRootCommand().release();
  int status = vorlane::cli::Execute(*root, args);
  if (status != 0) vorlane::utils::ShowHint();
  return status;
}
