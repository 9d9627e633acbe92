// Runs a program from an argument vector, never through a shell, and waits
// for it: standard output and standard error captured (apart or combined),
// optionally relayed line by line while the child runs.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::process {

// Receives one line of a child's output without its line end. The last
// piece of a stream is handed over at its end even without a line end.
using LineHandler = std::function<void(std::string_view line)>;

// A limit for Options::maxOutputBytes (what is held of one child: its
// captured streams plus an unfinished relayed line): far above any JSON or
// credential a child hands back, far below what would exhaust memory.
inline constexpr size_t kMaxOutputBytes = size_t{64} << 20;

struct Options {
  // Set in the child's environment over the inherited one.
  std::vector<std::pair<std::string, std::string>> env;
  // Standard error joins standard output: Outcome::out holds both in the
  // order written, Outcome::err stays empty and onErrLine is not called.
  bool combineOutput = false;
  // False keeps Outcome::out/err empty (the relay still sees every line), so
  // a long build log is never held whole.
  bool captureOutput = true;
  LineHandler onOutLine;
  LineHandler onErrLine;
  // Written to standard input, which is then closed. Without it standard
  // input is the null device, unless inheritInput is set.
  std::optional<std::string> input;
  bool inheritInput = false;
  // Working directory of the child; empty keeps ours.
  std::string workDir;
  // While the child runs this process ignores SIGINT and SIGQUIT, as
  // system() does: a Ctrl-C on the terminal ends the child, and the caller
  // still runs its clean-up after it.
  bool ignoreInterrupts = false;
  // Past this much held output the child is killed and Run fails naming it;
  // zero holds any amount (a build log shown only on failure, say).
  size_t maxOutputBytes = 0;
  // The child is killed and Run fails naming it when it runs longer; zero
  // waits for ever.
  std::chrono::milliseconds timeout{0};
  // The output is read this long after the child itself has ended, then no
  // more: a process it left behind may hold the pipes open for ever.
  std::chrono::milliseconds drainGrace{1000};
  // The child leads a process group of its own and gets SIGTERM when this
  // process dies. While it runs, a SIGTERM, SIGHUP or SIGINT sent to this
  // process (Ctrl-C no longer reaches the child itself) goes on to the group,
  // which has stopGrace to end before SIGKILL; then the clean-ups of every
  // live CleanUpOnTermination run and this process exits with 128 + the
  // signal, as the signal itself would have ended it.
  bool ownProcessGroup = false;
  std::chrono::milliseconds stopGrace{5000};
};

struct Outcome {
  // The exit status, or 128 + the signal number when a signal ended it.
  int exitCode = 0;
  int signal = 0;
  std::string out;
  std::string err;
  bool ok() const { return exitCode == 0; }
};

// The executable that `name` names: a name holding "/" as it is, otherwise
// the first executable regular file of that name in a PATH directory. Fails
// with Error::code ENOENT and a message naming the program when none is found.
Result<std::string> FindProgram(const std::string& name);

// Runs argv[0] (looked up with FindProgram) with the arguments argv. Errors
// are failures to find or start the program; a non-zero exit is an Outcome.
Result<Outcome> Run(const std::vector<std::string>& argv, const Options& options = {});

// Registers a clean-up (removing a private directory, say) that runs when a
// termination request passed on to a child ends this process (see
// Options::ownProcessGroup), for as long as this lives.
class CleanUpOnTermination {
 public:
  explicit CleanUpOnTermination(std::function<void()> cleanUp);
  ~CleanUpOnTermination();
  CleanUpOnTermination(const CleanUpOnTermination&) = delete;
  CleanUpOnTermination& operator=(const CleanUpOnTermination&) = delete;

 private:
  std::function<void()> cleanUp_;
};

}  // namespace vorlane::process
