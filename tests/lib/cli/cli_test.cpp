#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace vorlane::testing {
namespace {

ProcResult demo(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
  ProcOptions o;
  o.env = std::move(env);
  o.unsetEnv = {"MODE", "COUNT", "WAIT"};
  o.timeout = std::chrono::seconds(10);
  return RunProcess(CLI_DEMO_PATH, args, o);
}

struct Case {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  int exit;
  std::string out;  // substring of standard output ("" = must be empty)
  std::string err;  // substring of standard error ("" = must be empty)
};

TEST(CommandFramework, ParsesRunsAndReports) {
  const std::vector<Case> cases = {
      {"defaults",
       {"show"},
       {},
       0,
       "level=info mode=info count=1 wait=0ms force=0 tags= args=0",
       ""},
      {"alias and positional", {"sh", "a", "b"}, {}, 0, "args=2", ""},
      {"after -- every word is positional",
       {"show", "-c", "2", "--", "-x", "--force", "--"},
       {},
       0,
       "count=2 wait=0ms force=0 tags= args=3",
       ""},
      {"typed values",
       {"show", "-c", "7", "--wait", "1m30s", "--force"},
       {},
       0,
       "count=7 wait=90000ms force=1",
       ""},
      {"bool with value", {"show", "--force=false"}, {}, 0, "force=0", ""},
      {"list repeated and comma separated",
       {"show", "--tag", "a,b", "--tag=c"},
       {},
       0,
       "tags=[a][b][c]",
       ""},
      {"persistent flag after the command",
       {"show", "--mode", "debug"},
       {},
       0,
       "level=debug mode=debug",
       ""},
      {"environment when no flag",
       {"show"},
       {{"MODE", "debug"}, {"COUNT", "3"}},
       0,
       "level=debug mode=debug count=3",
       ""},
      {"flag beats environment",
       {"show", "--mode=error"},
       {{"MODE", "debug"}},
       0,
       "level=error mode=error",
       ""},
      {"group hook shadows the root's",
       {"get", "show", "--mode", "debug"},
       {},
       0,
       "level=unset mode=debug",
       ""},
      {"version", {"--version"}, {}, 0, "cli-demo version 1.2.3", ""},
      {"group without sub-command prints help", {"get"}, {}, 0, "Available Commands:", ""},
      {"group with unknown word fails",
       {"get", "nothing"},
       {},
       255,
       "",
       "Error: unknown command \"nothing\" for \"cli-demo get\"\n"},
      {"help lists aliases, example, flags", {"show", "--help"}, {}, 0, "Aliases:\n  show, sh", ""},
      {"failure", {"fail"}, {}, 255, "", "Error: it failed\n"},
      {"silenced failure", {"quietfail"}, {}, 255, "", ""},
      {"unknown command",
       {"nope"},
       {},
       255,
       "",
       "Error: unknown command \"nope\" for \"cli-demo\""},
      {"unknown flag", {"show", "--nope"}, {}, 255, "", "Error: unknown flag: --nope"},
      {"unknown flag on silenced group",
       {"get", "--nope"},
       {},
       255,
       "",
       "Error: unknown flag: --nope"},
      {"parse errors of a silenced command are shown",
       {"quietfail", "--nope"},
       {},
       255,
       "",
       "Error: unknown flag: --nope"},
      {"short flag with equals",
       {"show", "-c=7", "-f=true"},
       {},
       0,
       "count=7 wait=0ms force=1",
       ""},
      {"short boolean with equals false", {"show", "-f=false"}, {}, 0, "force=0", ""},
      {"short flag with equals, empty value",
       {"show", "-c="},
       {},
       255,
       "",
       "Error: flag needs an argument: --count"},
      {"typo at the root",
       {"shwo"},
       {},
       255,
       "",
       "Error: unknown command \"shwo\" for \"cli-demo\"\n\nDid you mean this?\n\tshow\n"},
      {"typo in a group",
       {"get", "sohw"},
       {},
       255,
       "",
       "Error: unknown command \"sohw\" for \"cli-demo get\"\n\nDid you mean this?\n\tshow\n"},
      {"unique prefix", {"quie"}, {}, 255, "", "Did you mean this?\n\tquietfail\n"},
      {"help of an unknown command",
       {"help", "nothing"},
       {},
       255,
       "",
       "Error: unknown command \"nothing\" for \"cli-demo\"\n"},
      {"help of a typo", {"help", "get", "shw"}, {}, 255, "", "Did you mean this?\n\tshow\n"},
      {"help of a command", {"help", "get", "show"}, {}, 0, "Usage:\n  cli-demo get show", ""},
      {"bad duration",
       {"show", "--wait", "abc"},
       {},
       255,
       "",
       "Error: invalid argument \"abc\" for \"--wait\" flag: invalid duration \"abc\""},
      {"bad integer",
       {"show", "--count", "x"},
       {},
       255,
       "",
       "Error: invalid argument \"x\" for \"--count\" flag: invalid integer \"x\""},
      {"missing value", {"show", "--count"}, {}, 255, "", "Error: flag needs an argument: --count"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = demo(c.args, c.env);
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    if (c.out.empty())
      EXPECT_EQ(r.out, "");
    else
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    if (c.err.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

TEST(CommandFramework, HelpShowsUsageExampleAndInheritedFlags) {
  auto r = demo({"get", "show", "-h"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Usage:\n  cli-demo get show [name] [flags]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Examples:\ncli-demo show x --count 2"), std::string::npos);
  EXPECT_NE(r.out.find("  -c, --count int"), std::string::npos);
  EXPECT_NE(r.out.find("Global Flags:"), std::string::npos);
  EXPECT_NE(r.out.find("--filter strings"), std::string::npos);
  EXPECT_NE(r.out.find("--mode string"), std::string::npos);
}

TEST(CompletionProtocol, OffersCommandsFlagsAndValues) {
  struct C {
    std::vector<std::string> words;
    std::string out;
  };
  const std::vector<C> cases = {
      // Names only; an alias only when no name fits what is typed.
      {{"__complete", ""}, "fail\t\nget\t\nquietfail\t\nshow\tprints the resolved settings\n:4\n"},
      {{"__complete", "sh"}, "show\tprints the resolved settings\n:4\n"},
      {{"__complete", "show", ""}, "alpha\nbeta\nbeta-2\n:0\n"},
      {{"__complete", "show", "be"}, "beta\nbeta-2\n:0\n"},
      {{"__complete", "show", "x", ""}, ":0\n"},
      {{"__complete", "show", "--mode", ""}, "info\ndebug\nerror\n:0\n"},
      {{"__complete", "show", "--mode=d"}, "--mode=debug\n:0\n"},
      {{"__complete", "show", "--c"}, "--count\thow many\n:4\n"},
      {{"__complete", "show", "--count", "3", ""}, "alpha\nbeta\nbeta-2\n:0\n"},
      {{"__complete", "get", "show", "--fil"}, "--filter\tfilters\n:4\n"},
      // Flags typed before the current word reach completion functions.
      {{"__complete", "--mode", "debug", "show", ""}, "debug-alpha\ndebug-beta\n:0\n"},
      {{"__complete", "show", "--mode=error", "err"}, "error-alpha\nerror-beta\n:0\n"},
  };
  for (const auto& c : cases) {
    auto r = demo(c.words);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.words);
  }
}

}  // namespace
}  // namespace vorlane::testing
