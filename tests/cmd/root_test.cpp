/*
 * Runs the built program as a child process and checks exit codes and exact output for help,
 * mistyped commands and flags, and the log level. The command tests pass an argument list to
 * RunCli with the options from clean(), then compare the result's exitCode, out and err. One more
 * test runs ldd on the program's binary to see which shared libraries it needs at start-up. The
 * tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace vorlane::testing {
namespace {

// LOG_LEVEL and PROJECT are removed so that values from the developer's shell cannot change the
// messages compared below. Tests that need other settings change their own copy, since the options
// are returned by value.
ProcOptions clean() {
  ProcOptions o;
  o.unsetEnv = {"LOG_LEVEL", "PROJECT"};
  o.timeout = std::chrono::seconds(20);
  return o;
}

TEST(RootCommand, VersionAndHelp) {
  auto v = RunCli({"--version"}, clean());
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out, "vorlane-cli version 0.21.5\n");

  auto h = RunCli({"--help"}, clean());
  EXPECT_EQ(h.exitCode, 0);
  // The words are looked up one by one, so the layout and order of the help text may change, while
  // a lost command or flag fails with its name.
  for (const char* word : {"completion", "get", "generate", "delete", "--log-level", "--project"})
    EXPECT_NE(h.out.find(word), std::string::npos) << word;
}

TEST(RootCommand, FrameworkErrorsExitWith255AndOneErrorLine) {
  // err is compared whole, so a usage text or a second line after the error would fail the row.
  // The last row ends right at a flag that takes a value, which is the missing-argument case.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"nosuch"}, "Error: unknown command \"nosuch\" for \"vorlane-cli\"\n"},
      {{"--nosuch"}, "Error: unknown flag: --nosuch\n"},
      {{"completion", "--nosuch"}, "Error: unknown flag: --nosuch\n"},
      {{"--log-level"}, "Error: flag needs an argument: --log-level\n"},
  };
  for (const auto& c : cases) {
    auto r = RunCli(c.args, clean());
    EXPECT_EQ(r.exitCode, 255) << c.args[0];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(RootCommand, UnknownLogLevelIsReportedAndInfoUsed) {
  // Upper-case INFO is refused although `info` is a level, so level names are case-sensitive. A
  // bad level costs only a message on standard error, and the exit code stays 0.
  auto r = RunCli({"completion", "fish", "--log-level", "INFO"}, clean());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("Invalid log level (INFO) provided"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Defaulting to `info` level"), std::string::npos) << r.err;

  // These options list LOG_LEVEL under unsetEnv and also set it in env. The check on "loud" holds
  // only if the value set here wins over the removal.
  auto env = clean();
  env.env["LOG_LEVEL"] = "loud";
  r = RunCli({"completion", "fish"}, env);
  EXPECT_NE(r.err.find("Invalid log level (loud) provided"), std::string::npos) << r.err;

  // The flag wins over the variable.
  r = RunCli({"completion", "fish", "--log-level", "error"}, env);
  // Empty standard error also shows that the bad value in the variable is not even complained
  // about once the flag is given.
  EXPECT_EQ(r.err, "");
}

TEST(RootCommand, GetGroupIgnoresTheLogLevel) {
  // The group's own empty hook shadows the root's, so the value is never read.
  auto r = RunCli({"get", "--log-level", "INFO"}, clean());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err.find("Invalid log level"), std::string::npos) << r.err;
}

TEST(RootCommand, GroupsPrintHelpWithoutAWordButFailOnUnknownWordsAndFlags) {
  for (const char* group : {"get", "generate", "delete", "accounts", "add", "remove"}) {
    auto h = RunCli({group}, clean());
    EXPECT_EQ(h.exitCode, 0) << group;
    EXPECT_NE(h.out.find("Usage:"), std::string::npos) << group;
    // The error names the full path of the parent, not just the program: for get it reads `unknown
    // command "nosuch" for "vorlane-cli get"`. An unknown flag, tested further down, gives the
    // same text in every group, without a path.
    auto r = RunCli({group, "nosuch"}, clean());
    EXPECT_EQ(r.exitCode, 255) << group;
    EXPECT_EQ(r.out, "") << group;
    EXPECT_EQ(r.err,
              std::string("Error: unknown command \"nosuch\" for \"vorlane-cli ") + group + "\"\n")
        << group;
    auto f = RunCli({group, "--nosuch"}, clean());
    EXPECT_EQ(f.exitCode, 255) << group;
    EXPECT_EQ(f.err, "Error: unknown flag: --nosuch\n") << group;
  }
}

// The commands that silence their own errors still show what was mistyped.
TEST(RootCommand, ParseErrorsAreShownWhateverTheSilenceSwitch) {
  // The rows cover three kinds of parse error: a flag that does not exist, a boolean flag with a
  // value that is no boolean, and a flag at the end without its value. Each row needs at least two
  // arguments, because the failure message prints args[1].
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"deploy", "--dockerfile", "x"}, "Error: unknown flag: --dockerfile\n"},
      {{"accounts", "view", "--show-key"}, "Error: unknown flag: --show-key\n"},
      {{"accounts", "view", "--show-keys=maybe"},
       "Error: invalid argument \"maybe\" for \"--show-keys\" flag: invalid boolean \"maybe\"\n"},
      {{"accounts", "view", "--output"}, "Error: flag needs an argument: --output\n"},
      {{"get", "--foo"}, "Error: unknown flag: --foo\n"},
      {{"delete", "--foo"}, "Error: unknown flag: --foo\n"},
      {{"generate", "--foo"}, "Error: unknown flag: --foo\n"},
      {{"get", "db-rules", "--foo"}, "Error: unknown flag: --foo\n"},
  };
  for (const auto& c : cases) {
    auto r = RunCli(c.args, clean());
    EXPECT_EQ(r.exitCode, 255) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(RootCommand, TyposGetSuggestionsAtTheRootAndInEveryGroup) {
  // An empty `unknown` marks a row in which no unknown-command error may appear; parent and
  // suggestions are then not looked at.
  struct Case {
    std::vector<std::string> args;
    std::string unknown, parent;
    std::vector<std::string> suggestions;  // empty: no "Did you mean this?" at all
  } cases[] = {
      {{"gte"}, "gte", "vorlane-cli", {"get"}},
      {{"aply"}, "aply", "vorlane-cli", {"apply"}},
      {{"acounts"}, "acounts", "vorlane-cli", {"accounts"}},
      {{"GET"}, "GET", "vorlane-cli", {"get"}},
      {{"destr"}, "destr", "vorlane-cli", {"destroy"}},  // a unique prefix
      {{"zzzzzz"}, "zzzzzz", "vorlane-cli", {}},
      {{"get", "dbrules"}, "dbrules", "vorlane-cli get", {"db-rules"}},
      {{"get", "db-rule"}, "", "", {}},  // an alias is no typo
      {{"get", "--project", "p", "projets"}, "projets", "vorlane-cli get", {"projects"}},
      {{"generate", "db-rul"}, "db-rul", "vorlane-cli generate", {"db-rule"}},
      {{"delete", "ingres-routes"}, "ingres-routes", "vorlane-cli delete", {"ingress-routes"}},
      {{"accounts", "veiw"}, "veiw", "vorlane-cli accounts", {"view"}},
      {{"add", "databse"}, "databse", "vorlane-cli add", {"database"}},
      {{"remove", "datab"}, "datab", "vorlane-cli remove", {"database"}},
      {{"help", "nosuch"}, "nosuch", "vorlane-cli", {}},
      {{"help", "gte"}, "gte", "vorlane-cli", {"get"}},
      {{"help", "get", "dbrules"}, "dbrules", "vorlane-cli get", {"db-rules"}},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    // Puts the joined arguments into every failure message of this round, as the checks below do
    // not name the row themselves.
    SCOPED_TRACE(name);
    auto r = RunCli(c.args, clean());
    // For the alias only the absence of the message is checked. Its exit code and other output are
    // left open.
    if (c.unknown.empty()) {
      EXPECT_EQ(r.err.find("unknown command"), std::string::npos) << r.err;
      continue;
    }
    // The whole of standard error is built here. For "gte" that is the error line, an empty line,
    // "Did you mean this?" and "get" after a tab; for "zzzzzz" it is the error line alone, so a
    // stray suggestion fails too.
    std::string want = "Error: unknown command \"" + c.unknown + "\" for \"" + c.parent + "\"\n";
    if (!c.suggestions.empty()) {
      want += "\nDid you mean this?\n";
      for (const auto& s : c.suggestions) want += "\t" + s + "\n";
    }
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, want);
  }
  // Help of a command that exists is still help.
  auto h = RunCli({"help", "get", "db-rules"}, clean());
  EXPECT_EQ(h.exitCode, 0);
  EXPECT_NE(h.out.find("vorlane-cli get db-rules"), std::string::npos) << h.out;
}

}  // namespace
}  // namespace vorlane::testing

namespace vorlane::testing {
namespace {

// Every run starts the program, so its start-up must not pay for loading
// libcurl's or libcrypto's dependency chains: both are loaded on first use.
TEST(RootCommand, StartsWithoutTheTlsAndHttpLibraries) {
  // ldd lists the libraries the loader would bring in at start-up, indirect ones included. A
  // library opened later by the running program does not appear there.
  auto r = RunProcess("/usr/bin/ldd", {CliPath()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Without this check an empty or unexpected listing would let the loop below pass, since a name
  // missing from such text proves nothing.
  ASSERT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
  for (const char* lib : {"libcurl", "libssl", "libcrypto", "libgnutls"})
    EXPECT_EQ(r.out.find(lib), std::string::npos) << lib << " in\n" << r.out;
}

}  // namespace
}  // namespace vorlane::testing
