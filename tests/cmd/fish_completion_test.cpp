// The fish completion script in a real fish: through fish's own completion
// machinery (complete -C) and in an interactive fish on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>

#include "tests/support/process.h"
#include "tests/support/pty_runner.h"

namespace vorlane::testing {
namespace {

constexpr const char* kFish = "/usr/bin/fish";

std::string cliDir() { return std::filesystem::path(CliPath()).parent_path().string(); }

// A fish that reads nothing of the machine's own configuration and keeps its
// history and variables inside the temporary home.
std::map<std::string, std::string> fishEnv(const TempDir& home) {
  return {{"PATH", cliDir() + ":/usr/bin:/bin"},
          {"HOME", home.path()},
          {"XDG_CONFIG_HOME", home.file("config")},
          {"XDG_DATA_HOME", home.file("data")},
          {"XDG_CACHE_HOME", home.file("cache")}};
}

std::string writeScript(const TempDir& home) {
  auto r = RunCli({"completion", "--shell", "fish"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  WriteFileText(home.file("vorlane-cli.fish"), r.out);
  return home.file("vorlane-cli.fish");
}

// What fish offers for the command line (its end is the cursor).
std::string fishComplete(const std::string& line) {
  TempDir home;
  std::string script = writeScript(home);
  std::filesystem::create_directory(home.file("files"));
  WriteFileText(home.file("files/spec.yaml"), "");
  ProcOptions o;
  o.env = fishEnv(home);
  o.unsetEnv = {"LOG_LEVEL", "PROJECT"};
  o.cwd = home.file("files");
  o.timeout = std::chrono::seconds(20);
  auto r = RunProcess(kFish,
                      {"--no-config", "-c", "source " + script + "; complete -C'" + line + "'"}, o);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

TEST(FishCompletion, RelaysTheProgramsCandidatesWithDescriptions) {
  struct Case {
    std::string line, expected;
  } cases[] = {
      {"vorlane-cli comp", "completion\tGenerate completion script\n"},
      {"vorlane-cli completion ", "bash\nzsh\n"},
      {"vorlane-cli completion --shell ", "bash\nzsh\nfish\n"},
      {"vorlane-cli completion --shell f", "fish\n"},
      // The program's own order, not fish's sorting.
      {"vorlane-cli --log-level ", "info\ndebug\nerror\n"},
      {"vorlane-cli --log-level=d", "--log-level=debug\n"},
      {"vorlane-cli --log-l", "--log-level\tSets the log level of the command\n"},
      // Nothing to offer and no directive against files: the shell's own files.
      {"vorlane-cli apply -f sp", "spec.yaml\n"},
      // Nothing to offer and files ruled out.
      {"vorlane-cli completion bash ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fishComplete(c.line), c.expected) << c.line;
}

std::string withoutEscapes(const std::string& text) {
  static const std::regex escape(
      "\x1b(\\[[0-9;?]*[ -/]*[@-~]|\\][^\x07\x1b]*(\x07|\x1b\\\\)|[()][A-Z0-9]|[=>])");
  return std::regex_replace(text, escape, "");
}

// Waits until the screen, escapes removed, shows the text after `from`.
bool screenShows(testing::PtyRunner& pty, size_t from, const std::string& text) {
  for (int i = 0; i < 200; ++i) {
    if (withoutEscapes(pty.Output().substr(from)).find(text) != std::string::npos) return true;
    pty.WaitFor("\x01never\x01", std::chrono::milliseconds(50));
  }
  return false;
}

TEST(FishCompletion, InteractiveFishCompletesOnTab) {
  TempDir home;
  std::string script = writeScript(home);
  std::vector<std::string> env = {"TERM=xterm", "LOG_LEVEL=", "PROJECT="};
  for (const auto& [k, v] : fishEnv(home)) env.push_back(k + "=" + v);
  testing::PtyRunner pty;
  ASSERT_TRUE(pty.Start({{kFish, "--no-config", "-i", "-C",
                          "source " + script + "; function fish_prompt; echo 'R''EADY> '; end"},
                         env,
                         24,
                         120}))
      << pty.error();
  ASSERT_TRUE(screenShows(pty, 0, "READY> ")) << pty.Output();

  struct Step {
    std::string typed, shown;
  } steps[] = {
      {"vorlane-cli comp\t", "vorlane-cli completion "},
      {"vorlane-cli completion --shell f\t", "vorlane-cli completion --shell fish"},
      {"vorlane-cli --log-level \t", "debug"},
  };
  for (const auto& s : steps) {
    size_t from = pty.Output().size();
    ASSERT_TRUE(pty.Write("\x15" + s.typed)) << s.typed;  // Ctrl-U clears the line first
    EXPECT_TRUE(screenShows(pty, from, s.shown)) << s.typed << "\n"
                                                 << withoutEscapes(pty.Output().substr(from));
    pty.Write("\x1b");  // closes the pager, if any
  }
  pty.Write(
      "\x15"
      "exit\r");
  auto status = pty.Wait(std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status)) << *status;
}

TEST(FishCompletion, ShellFlagNamesTheScript) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string outStart, err;
  } cases[] = {
      {{"completion", "--shell", "fish"}, 0, "# fish completion for vorlane-cli\n", ""},
      {{"completion", "--shell", "bash"}, 0, "# bash completion for vorlane-cli\n", ""},
      {{"completion", "--shell=zsh"}, 0, "#compdef vorlane-cli\n", ""},
      {{"completion", "--shell", "xml"},
       255,
       "",
       "Error: unknown shell \"xml\" for --shell: use bash, zsh or fish\n"},
      {{"completion", "zsh", "--shell", "fish"},
       255,
       "",
       "Error: give the shell either as the argument or with --shell, not both\n"},
  };
  for (const auto& c : cases) {
    auto r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart) << c.args.back();
    if (c.outStart.empty()) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace vorlane::testing
