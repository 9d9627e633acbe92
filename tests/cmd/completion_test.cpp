// The generated completion scripts, sourced by real bash and zsh, relaying
// the program's own candidates.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cmd/root.h"
#include "lib/cli/command.h"
#include "tests/support/process.h"

namespace vorlane::testing {
namespace {

// Checks completion at three depths. bashComplete and zshComplete build a small shell script that
// loads the generated completion code, sets the variables a shell would set, and calls the
// completion function directly. zshInteractive types into a real zsh instead, and offered asks the
// program itself with no shell between. The shell helpers share shellOptions, whose PATH begins
// with the directory of the program under test, so the bare name vorlane-cli in the scripts finds
// that one.
std::string cliDir() { return std::filesystem::path(CliPath()).parent_path().string(); }

ProcOptions shellOptions(const TempDir& home) {
  ProcOptions o;
  o.env = {{"PATH", cliDir() + ":/usr/bin:/bin"}, {"HOME", home.path()}};
  // Keeps settings from the developer's own environment from reaching the program.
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
    // Single quotes keep an empty last word as an element of its own; a word must not itself
    // contain a single quote.
    array += " '" + w + "'";
    // An empty last word leaves a trailing space: "completion" followed by "" ends the line as
    // "vorlane-cli completion ", the cursor standing at a new word.
    line += (line.empty() ? "" : " ") + w;
  }
  std::string script;
  if (withBashCompletion) script += "source /usr/share/bash-completion/bash_completion\n";
  script += "source <(vorlane-cli completion bash)\n";
  // Bash sets these itself only during a real completion. COMP_CWORD counts from zero, so three
  // words give 2, and words must not be empty. COMP_POINT puts the cursor at the end of the line.
  script += "COMP_WORDS=(" + array + ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
            "\nCOMP_LINE='" + line + "'\nCOMP_POINT=${#COMP_LINE}\n";
  // With an empty COMPREPLY, printf still prints one line end, which is why a case without
  // candidates expects "\n" and not "".
  script += "__vorlane_cli_complete vorlane-cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  auto r = RunProcess("/bin/bash", {"--norc", "--noprofile", "-c", script}, shellOptions(home));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

std::string zshComplete(const std::vector<std::string>& words) {
  TempDir home;
  std::string array;
  for (auto& w : words) array += " '" + w + "'";
  // Stubs take the place of zsh's completion system: _describe prints the elements of the array
  // named by its third argument, and _files prints a marker, so the output tells which of them the
  // script called. CURRENT counts from one, unlike COMP_CWORD in bash.
  std::string script =
      "_describe() { local name=$3; print -rl -- \"${(@P)name}\"; }\n"
      "_files() { print -r -- '<files>'; }\n"
      "compdef() { : }\n"
      "source <(vorlane-cli completion zsh)\n"
      "words=(" +
      array + ")\nCURRENT=" + std::to_string(words.size()) +
      "\n"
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
  // No case contains '=', so the words are split alike with and without the helpers and the same
  // output is expected.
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
  // Empty output means that neither stub printed: there are no candidates and no fallback to
  // files.
  EXPECT_EQ(zshComplete({"vorlane-cli", "completion", "bash", ""}), "");
}

// The whole zsh completion system (compinit) in an interactive zsh on a
// pseudo-terminal, typing Tab after each line; prints what the screen shows.
std::string zshInteractive(const std::vector<std::pair<std::string, std::string>>& linesAndMarks) {
  TempDir home;
  // until_seen polls about 100 times, 0.05 s apart, gathering output in out, and strips escape
  // sequences before looking for the mark, as they could split it. READY is typed as RE''ADY so
  // that the echo of the command cannot match, only its output once compinit and the script have
  // loaded.
  std::string script =
      "zmodload zsh/zpty\n"
      "zpty -b z zsh -f -i\n"
      "until_seen() { local chunk i; out=''; for i in {1..100}; do sleep 0.05;\n"
      "  while zpty -r -t z chunk; do out+=$chunk; done;\n"
      "  [[ $(print -r -- \"$out\" | sed 's/\\x1b\\[[0-9;?]*[a-zA-Z]//g') == *$1* ]] && return 0;\n"
      "  done; return 1 }\n"
      "zpty -w z 'PS1=\"> \"; autoload -Uz compinit; compinit -u -D; "
      "source <(vorlane-cli completion zsh); print RE''ADY'\n"
      "until_seen READY\n";
  for (const auto& [line, mark] : linesAndMarks) {
    // The leading control character, Ctrl-U, clears what the previous round left on the line. With
    // -n no line end is sent, so the line is completed but never run.
    script += "zpty -w -n z $'\\x15" + line + "\\t'\n";
    // The screen is printed even if the mark never came, so a timeout shows up in the test's own
    // checks along with what was on the screen.
    script += "until_seen '" + mark +
              "'; print -r -- \"$out\" | tr -d '\\r' | "
              "sed 's/\\x1b\\[[0-9;?]*[a-zA-Z]//g'; print -- '==='\n";
  }
  script += "zpty -d z\n";
  testing::WriteFileText(home.file("drive.zsh"), script);
  auto r = RunProcess("/usr/bin/zsh", {"-f", home.file("drive.zsh")}, shellOptions(home));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

TEST(ShellCompletion, ZshCompletionSystemUsesTheScript) {
  // Each mark is text that the typed line lacks, so its echo cannot end the wait early. For
  // "vorlane-cli comp" the mark is "completion " with the space added after a finished word.
  auto screen = zshInteractive({{"vorlane-cli comp", "completion "},
                                {"vorlane-cli --log-level ", "error"},
                                {"vorlane-cli completion ", "zsh"}});
  auto parts = std::vector<std::string>();
  for (size_t start = 0, end; (end = screen.find("===", start)) != std::string::npos;
       start = end + 3)
    parts.push_back(screen.substr(start, end - start));
  // Must stop the test on a mismatch, as the checks below index parts directly.
  ASSERT_EQ(parts.size(), 3u) << screen;
  EXPECT_NE(parts[0].find("vorlane-cli completion "), std::string::npos) << parts[0];
  for (const char* v : {"info", "debug", "error"})
    EXPECT_NE(parts[1].find(v), std::string::npos) << parts[1];
  for (const char* v : {"bash", "zsh"}) EXPECT_NE(parts[2].find(v), std::string::npos) << parts[2];
}

// The words the program offers for the command line (the last word is being typed).
std::vector<std::string> offered(std::vector<std::string> words) {
  words.insert(words.begin(), "__complete");
  auto r = RunCli(words);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> out;
  for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string line = r.out.substr(start, end - start);
    // Drops lines starting with ':', which are not candidates, and cuts the others at the first
    // tab. Without a tab, find gives npos and the whole line is kept.
    if (!line.starts_with(':')) out.push_back(line.substr(0, line.find('\t')));
  }
  return out;
}

TEST(ShellCompletion, CommandNamesAreOfferedWithoutTheirAliases) {
  auto root = cmd::GetRootCommand();
  for (const char* group : {"get", "generate", "delete"}) {
    SCOPED_TRACE(group);
    cli::Command* cmd = root->FindChild(group);
    ASSERT_NE(cmd, nullptr);
    // The expected names come from the command tree, so a new command needs no change here. They
    // are sorted because the comparison depends on order and the program must offer them
    // ascending.
    std::vector<std::string> names;
    for (const auto& child : cmd->Children())
      if (!child->IsHidden()) names.push_back(child->Name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(offered({group, ""}), names);
  }
  // A typed alias that no name begins with still completes.
  EXPECT_EQ(offered({"get", "db-rule"}), std::vector<std::string>{"db-rules"});
  EXPECT_EQ(offered({"generate", "auth-providers"}), std::vector<std::string>{"auth-providers"});
}

TEST(ShellCompletion, CompletionCommandItself) {
  auto bash = RunCli({"completion", "bash"});
  EXPECT_EQ(bash.exitCode, 0);
  EXPECT_NE(bash.out.find("complete -o nosort -F __vorlane_cli_complete vorlane-cli"),
            std::string::npos);
  auto zsh = RunCli({"completion", "zsh"});
  EXPECT_EQ(zsh.exitCode, 0);
  // rfind at position 0 tests for a prefix: compinit recognises a completion file by the #compdef
  // tag on its first line.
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
