// The generated completion scripts, sourced by real bash and zsh, relaying
// the program's own candidates.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"

namespace vorlane::testing {
namespace {

std::string cliDir() { return std::filesystem::path(CliPath()).parent_path().string(); }

ProcOptions shellOptions(const TempDir& home) {
  ProcOptions o;
  o.env = {{"PATH", cliDir() + ":/usr/bin:/bin"}, {"HOME", home.path()}};
  o.unsetEnv = {"LOG_LEVEL", "PROJECT"};
  o.timeout = std::chrono::seconds(20);
  return o;
}

// Completes the words (the last one is being typed) in bash, with or without
// the bash-completion package's helpers loaded.
std::string bashComplete(const std::vector<std::string>& words, bool withBashCompletion) {
  TempDir home;
  std::string array, line;
  for (auto& w : words) {
    array += " '" + w + "'";
    line += (line.empty() ? "" : " ") + w;
  }
  std::string script;
  if (withBashCompletion) script += "source /usr/share/bash-completion/bash_completion\n";
  script += "source <(vorlane-cli completion bash)\n";
  script += "COMP_WORDS=(" + array + ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
            "\nCOMP_LINE='" + line + "'\nCOMP_POINT=${#COMP_LINE}\n";
  script += "__vorlane_cli_complete vorlane-cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  auto r = RunProcess("/bin/bash", {"--norc", "--noprofile", "-c", script}, shellOptions(home));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

std::string zshComplete(const std::vector<std::string>& words) {
  TempDir home;
  std::string array;
  for (auto& w : words) array += " '" + w + "'";
  std::string script =
      "_describe() { local name=$3; print -rl -- \"${(@P)name}\"; }\n"
      "_files() { print -r -- '<files>'; }\n"
      "compdef() { : }\n"
      "source <(vorlane-cli completion zsh)\n"
      "words=(" + array + ")\nCURRENT=" + std::to_string(words.size()) + "\n"
      "__vorlane_cli_complete\n";
  auto r = RunProcess("/usr/bin/zsh", {"-f", "-c", script}, shellOptions(home));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

struct Case {
  std::vector<std::string> words;
  std::string expected;
};

TEST(ShellCompletion, BashRelaysTheProgramsCandidates) {
  const std::vector<Case> cases = {
      {{"vorlane-cli", "completion", ""}, "bash\nzsh\n"},
      {{"vorlane-cli", "completion", "z"}, "zsh\n"},
      {{"vorlane-cli", "completion", "bash", ""}, "\n"},
      {{"vorlane-cli", "--log-level", ""}, "info\ndebug\nerror\n"},
      {{"vorlane-cli", "comp"}, "completion\n"},
      {{"vorlane-cli", "--log-l"}, "--log-level\n"},
  };
  for (bool withHelpers : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.words) + (withHelpers ? " with" : " without"));
      EXPECT_EQ(bashComplete(c.words, withHelpers), c.expected);
    }
  }
}

TEST(ShellCompletion, BashCompletesFlagValuesAfterEquals) {
  // With bash-completion the word stays whole; without it bash splits at '='.
  EXPECT_EQ(bashComplete({"vorlane-cli", "--log-level=d"}, true), "debug\n");
  EXPECT_EQ(bashComplete({"vorlane-cli", "--log-level", "=", "d"}, false), "debug\n");
  EXPECT_EQ(bashComplete({"vorlane-cli", "--log-level", "=", ""}, false), "info\ndebug\nerror\n");
}

TEST(ShellCompletion, ZshRelaysTheProgramsCandidatesWithDescriptions) {
  EXPECT_EQ(zshComplete({"vorlane-cli", "completion", ""}), "bash\nzsh\n");
  EXPECT_EQ(zshComplete({"vorlane-cli", "--log-level", ""}), "info\ndebug\nerror\n");
  EXPECT_EQ(zshComplete({"vorlane-cli", "comp"}), "completion:Generate completion script\n");
  // Nothing to offer and no directive against files: the shell's own files.
  EXPECT_EQ(zshComplete({"vorlane-cli", "--log-level", "x"}), "<files>\n");
  EXPECT_EQ(zshComplete({"vorlane-cli", "completion", "bash", ""}), "");
}

TEST(ShellCompletion, CompletionCommandItself) {
  auto bash = RunCli({"completion", "bash"});
  EXPECT_EQ(bash.exitCode, 0);
  EXPECT_NE(bash.out.find("complete -o nosort -F __vorlane_cli_complete vorlane-cli"),
            std::string::npos);
  auto zsh = RunCli({"completion", "zsh"});
  EXPECT_EQ(zsh.exitCode, 0);
  EXPECT_EQ(zsh.out.rfind("#compdef vorlane-cli", 0), 0u);
  auto fish = RunCli({"completion", "fish"});
  EXPECT_EQ(fish.exitCode, 0);
  EXPECT_EQ(fish.out, "");
  auto none = RunCli({"completion"});
  EXPECT_EQ(none.exitCode, 255);
  EXPECT_NE(none.err.find("Error: specify a shell"), std::string::npos);
}

}  // namespace
}  // namespace vorlane::testing
