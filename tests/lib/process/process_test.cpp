/*
 * Runs small shell commands through process::Run and checks what comes back: captured output, exit
 * status or signal, relayed lines, and errors for programs that cannot be started. A table covers
 * the plain capture cases, and the later tests set a few Options each for one behaviour. A child
 * that exits non-zero or dies by a signal still yields a result, while a program that cannot be
 * found yields an error, so the tests assert the result before they read its fields. Lookup tests
 * put files in a TempDir and change PATH through a ScopedEnv.
 */
#include "lib/process/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/process.h"
#include "tests/support/scoped_env.h"

namespace vorlane::process {
namespace {

using vorlane::testing::TempDir;

using vorlane::testing::ScopedEnv;

void writeScript(const std::string& path, const std::string& body) {
  // The stream is a temporary, so the file is closed at the end of this statement. A script still
  // open for writing could not be executed.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

struct CaptureCase {
  const char* name;
  std::vector<std::string> argv;
  Options options;
  int exitCode;
  std::string out;
  std::string err;
};

TEST(ProcessRun, CapturesStreamsExitStatusAndInput) {
  Options combined;
  combined.combineOutput = true;
  Options fed;
  // There is no final line end, so the exact compare shows that nothing is added. cat ends only at
  // end of file, so the run also depends on the input being closed.
  fed.input = std::string("line one\nline two");
  Options withEnv;
  // The repeated name shows which addition wins. In the script, ${HOME:+home} prints "home" when
  // HOME is set and not empty, which proves inheritance without knowing its value.
  withEnv.env = {
      {"VORLANE_PROC_A", "first"}, {"VORLANE_PROC_A", "second"}, {"VORLANE_PROC_B", "b"}};
  // In the verbatim case printf reuses its format for each of the five arguments, so the empty one
  // still gives a "[]" line. In the signal case SIGTERM is 15, and 128 + 15 = 143.
  const CaptureCase cases[] = {
      {"separate streams and exit status",
       {"sh", "-c", "echo out; echo err >&2; exit 3"},
       {},
       3,
       "out\n",
       "err\n"},
      {"combined streams keep the order written",
       {"sh", "-c", "echo 1; echo 2 >&2; echo 3"},
       combined,
       0,
       "1\n2\n3\n",
       ""},
      // Every argument reaches the program as it is: no shell in between.
      {"arguments verbatim",
       {"printf", "[%s]\\n", "a b", "$HOME", ";ls", "*", ""},
       {},
       0,
       "[a b]\n[$HOME]\n[;ls]\n[*]\n[]\n",
       ""},
      {"standard input fed then closed", {"cat"}, fed, 0, "line one\nline two", ""},
      {"standard input is the null device by default", {"cat"}, {}, 0, "", ""},
      {"additions over the inherited environment, the last one winning",
       {"sh", "-c", "echo \"$VORLANE_PROC_A $VORLANE_PROC_B ${HOME:+home}\""},
       withEnv,
       0,
       "second b home\n",
       ""},
      {"a signal gives 128 + its number", {"sh", "-c", "kill -TERM $$"}, {}, 143, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = process::Run(c.argv, c.options);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->exitCode, c.exitCode);
    EXPECT_EQ(r->out, c.out);
    EXPECT_EQ(r->err, c.err);
  }
}

TEST(ProcessRun, SignalIsReported) {
  auto r = process::Run({"sh", "-c", "kill -KILL $$"});
  ASSERT_TRUE(r);
  // The signal field holds the plain number, 9 for SIGKILL, without the 128 that the exit code
  // adds.
  EXPECT_EQ(r->signal, 9);
  EXPECT_FALSE(r->ok());
}

TEST(ProcessRun, RelaysLinesWhileTheChildRuns) {
  TempDir dir;
  // The script looks for this file up to 100 times, 0.05 s apart, so the relay has about 5 s to
  // create it.
  std::string flag = dir.file("seen");
  // The child waits (bounded) for a file that only the relay of its first
  // line creates, so a relay that waits for the end would print "late".
  std::string script = "echo first; i=0; while [ ! -e '" + flag +
                       "' ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done;"
                       "if [ -e '" +
                       flag + "' ]; then echo on-time; else echo late; fi; printf tail >&2";
  std::vector<std::string> outLines, errLines;
  Options o;
  o.onOutLine = [&](std::string_view line) {
    outLines.emplace_back(line);
    // Lines arrive without their line end, hence the compare with "first". The temporary stream
    // creates the file at once, while the child is still polling.
    if (line == "first") std::ofstream(flag) << "x";
  };
  o.onErrLine = [&](std::string_view line) { errLines.emplace_back(line); };
  auto r = process::Run({"sh", "-c", script}, o);
  ASSERT_TRUE(r);
  EXPECT_EQ(outLines, (std::vector<std::string>{"first", "on-time"}));
  EXPECT_EQ(errLines, (std::vector<std::string>{"tail"}));  // last piece without a line end
  // Relaying does not replace capture: the text is kept as well, with the line ends that the
  // callbacks do not get.
  EXPECT_EQ(r->out, "first\non-time\n");
}

TEST(ProcessRun, RelayWithoutCaptureKeepsNothing) {
  Options o;
  o.captureOutput = false;
  // Standard error joins standard output here, so "b" reaches onOutLine although no onErrLine is
  // set.
  o.combineOutput = true;
  std::vector<std::string> lines;
  o.onOutLine = [&](std::string_view line) { lines.emplace_back(line); };
  auto r = process::Run({"sh", "-c", "echo a; echo b >&2"}, o);
  ASSERT_TRUE(r);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r->out, "");
}

TEST(ProcessRun, LargeOutputOnBothStreamsAndLargeInputDoNotBlock) {
  Options o;
  // 3 MiB is far more than a pipe holds by default. A parent that wrote all the input before
  // reading would block on a full pipe, with cat blocked on its own output.
  o.input = std::string(3 << 20, 'x');
  // cat copies the input to standard output while the loop floods standard error.
  auto r = process::Run(
      {"sh", "-c", "cat; i=0; while [ $i -lt 20000 ]; do echo errline; i=$((i+1)); done >&2"}, o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out.size(), size_t{3 << 20});
  // "errline" and its line end are 8 bytes, so 20000 rounds give 160000 bytes.
  EXPECT_EQ(r->err.size(), size_t{20000 * 8});
}

TEST(ProcessRun, ChildThatStopsReadingInputDoesNotKillUs) {
  Options o;
  // "true" reads nothing, so writing 8 MiB meets a pipe without a reader. That raises SIGPIPE,
  // whose default action would end the test program.
  o.input = std::string(8 << 20, 'y');
  auto r = process::Run({"true"}, o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->exitCode, 0);
}

TEST(ProcessRun, WorkDirAndPathLookup) {
  TempDir dir;
  writeScript(dir.file("vorlane-proc-probe"), "pwd\n");
  // The lookup must pass a missing directory and an empty entry, which stands for the current
  // directory, before it reaches the script.
  ScopedEnv path("PATH", "/nonexistent-dir::" + dir.path() + ":" + std::getenv("PATH"));
  auto found = FindProgram("vorlane-proc-probe");
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(*found, dir.file("vorlane-proc-probe"));
  Options o;
  o.workDir = dir.path();
  auto r = process::Run({"vorlane-proc-probe"}, o);
  ASSERT_TRUE(r) << r.error().message;
  // The temp directory may be reached through a symbolic link, so the expected path is resolved
  // before the compare.
  EXPECT_EQ(r->out, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(ProcessRun, MissingProgramNamesIt) {
  TempDir dir;
  // A file that is there but not executable is not a program either.
  std::ofstream(dir.file("vorlane-not-exec")) << "x";
  // PATH is the temp directory alone, so no program of the same name elsewhere can be found.
  ScopedEnv path("PATH", dir.path());
  for (const std::string name : {"vorlane-no-such-program", "vorlane-not-exec"}) {
    auto r = process::Run({name, "--version"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, ENOENT);
    EXPECT_NE(r.error().message.find("\"" + name + "\" is not installed"), std::string::npos)
        << r.error().message;
  }
  // A name with a slash is not looked up in PATH. Executing such a file directly would report
  // EACCES, but Run is expected to give ENOENT here too.
  auto direct = process::Run({dir.file("vorlane-not-exec")});
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().code, ENOENT);
  // An empty argument vector names no program and must give an error.
  EXPECT_FALSE(process::Run({}));
}

}  // namespace
}  // namespace vorlane::process

namespace vorlane::process {
namespace {

TEST(ProcessRun, IgnoreInterruptsLetsTheChildTakeTheSignal) {
  // The child interrupts its parent (us) and then itself: only the child ends.
  Options o;
  // Without this the first kill would end the test program. The child must still take SIGINT in
  // the default way: if it inherited the ignoring, it would go on to "sleep 5" and report no
  // signal.
  o.ignoreInterrupts = true;
  auto r = process::Run({"sh", "-c", "kill -INT $PPID; sleep 0.1; kill -INT $$; sleep 5"}, o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->signal, SIGINT);
  struct sigaction now {};
  // A null new action makes this call only read the current one.
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);  // restored afterwards
}

}  // namespace
}  // namespace vorlane::process
