// Children that never stop writing, never end, leave a process behind that
// holds the pipes, or are asked to end with us: every run ends, bounded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/process/process.h"
#include "tests/support/process.h"

namespace vorlane::process {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vorlane::testing::TempDir;

TEST(HostileChild, EveryRunEndsWithinItsBounds) {
  Options capped;
  // 1 << 20 is 1048576 bytes, the "1 MiB" in the expected messages.
  capped.maxOutputBytes = size_t{1} << 20;
  Options relayedOnly = capped;
  // With capture off and tr removing the line ends, no line is ever complete and nothing is kept
  // as output, yet the byte limit must still stop the run.
  relayedOnly.captureOutput = false;
  relayedOnly.onOutLine = [](std::string_view) {};
  Options timed;
  timed.timeout = 200ms;
  Options timedGroup = timed;
  // The trailing ":" in this case's script keeps sh from replacing itself with sleep, so sleep is
  // a separate process. Ending sh alone would leave it running with the pipes open.
  timedGroup.ownProcessGroup = true;
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    Options options;
    std::string error;  // "" when the run succeeds
    int code;
  };
  const Case cases[] = {
      {"endless output",
       {"yes"},
       capped,
       "yes wrote more than 1 MiB of output; it was stopped",
       EFBIG},
      {"one endless relayed line",
       {"sh", "-c", "yes | tr -d '\\n'"},
       relayedOnly,
       "sh wrote more than 1 MiB of output; it was stopped",
       EFBIG},
      {"never ends",
       {"sleep", "30"},
       timed,
       "sleep did not finish within 0.2 s; it was stopped",
       ETIMEDOUT},
      {"never ends, nor does its own child",
       {"sh", "-c", "sleep 30; :"},
       timedGroup,
       "sh did not finish within 0.2 s; it was stopped",
       ETIMEDOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto started = Clock::now();
    auto r = process::Run(c.argv, c.options);
    // 3 s lies well above the 200 ms timeout and well below the 30 s sleeps, so passing means the
    // run was cut short.
    EXPECT_LT(Clock::now() - started, 3s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.error);
    EXPECT_EQ(r.error().code, c.code);
  }
}

TEST(HostileChild, OutputIsReadOnlyAGraceAfterTheChildEnds) {
  // The child leaves a process behind that holds both pipes open.
  for (bool group : {false, true}) {
    SCOPED_TRACE(group ? "own process group" : "our process group");
    Options o;
    o.drainGrace = 200ms;
    o.ownProcessGroup = group;
    auto started = Clock::now();
    // The background sleep inherits both pipes, so no end of file comes when sh exits, and Run has
    // to return once drainGrace is over. "echo $!" reports the pid of the sleep.
    auto r = process::Run({"sh", "-c", "sleep 30 & echo $!; echo done >&2"}, o);
    EXPECT_LT(Clock::now() - started, 3s);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->exitCode, 0);
    EXPECT_EQ(r->err, "done\n");
    // stoi stops at the line end. The pid is needed to end the sleep, which would otherwise
    // outlive the test.
    pid_t left = std::stoi(r->out);
    ::kill(left, SIGKILL);
  }
}

TEST(HostileChild, ChildDiesWithUs) {
  TempDir dir;
  std::string pidFile = dir.file("child.pid");
  pid_t us = ::fork();
  ASSERT_GE(us, 0);
  // The forked process plays the part of "us". Its shell writes its own pid and then execs sleep,
  // which keeps that pid, so the file names the process to watch.
  if (us == 0) {
    Options o;
    o.ownProcessGroup = true;
    (void)process::Run({"sh", "-c", "echo $$ > '" + pidFile + "'; exec sleep 30"}, o);
    ::_exit(0);
  }
  pid_t child = 0;
  // Up to 300 polls of 10 ms give the child about 3 s to write its pid. Zero means not there yet,
  // so a failed read is set back to 0.
  for (int i = 0; i < 300 && child == 0; ++i) {
    std::ifstream in(pidFile);
    if (!(in >> child)) child = 0;
    if (child == 0) std::this_thread::sleep_for(10ms);
  }
  ::kill(us, SIGKILL);
  ::waitpid(us, nullptr, 0);
  // Checked after the forked process is killed and reaped, so a missing pid file does not leave it
  // behind.
  ASSERT_NE(child, 0);
  // SIGKILL cannot be caught, so the killed process had no chance to end its child by itself.
  EXPECT_TRUE(vorlane::testing::ProcessGoneWithin(child, 2s));
  ::kill(child, SIGKILL);
}

// A request to end this process reaches the child's group; the group gets a
// bounded time, the clean-ups run and the exit status is 128 + the signal.
void runAndGetSignalled(int sig, bool ignoreTerm, const std::string& marker) {
  // Leaves a file because this code runs in the death test's own process, whose memory the test
  // cannot read.
  CleanUpOnTermination cleanUp([&] { std::ofstream(marker) << "cleaned"; });
  Options o;
  o.ownProcessGroup = true;
  o.stopGrace = 300ms;
  // Ignored signals stay ignored across exec, so the sleep ignores them too and outlasts the 300
  // ms stopGrace unless it is killed outright.
  std::string trap = ignoreTerm ? "trap '' TERM HUP INT; " : "";
  auto r =
      process::Run({"sh", "-c", trap + "kill -" + std::to_string(sig) + " $PPID; sleep 30; :"}, o);
  // Reached only if Run comes back. Status 1 matches none of the expected 128 + signal values, so
  // the death test then fails.
  std::fprintf(stderr, "run returned: %s\n", r ? "an outcome" : r.error().message.c_str());
  ::_exit(1);
}

TEST(HostileChildDeathTest, TerminationReachesTheChildThenEndsUs) {
  TempDir dir;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    for (bool ignoreTerm : {false, true}) {
      SCOPED_TRACE(std::to_string(sig) + (ignoreTerm ? " ignored" : ""));
      // The name holds the signal and the flag, such as "cleaned-150" and "cleaned-151" for
      // SIGTERM, so a marker from one round cannot satisfy another.
      std::string marker = dir.file("cleaned-" + std::to_string(sig) + std::to_string(ignoreTerm));
      auto started = Clock::now();
      EXPECT_EXIT(runAndGetSignalled(sig, ignoreTerm, marker), ::testing::ExitedWithCode(128 + sig),
                  "");
      EXPECT_LT(Clock::now() - started, 3s);
      EXPECT_TRUE(std::filesystem::exists(marker));
    }
  }
}

}  // namespace
}  // namespace vorlane::process
