/*
 * Checks that a flag takes its value from the command line first, then from its environment
 * variable, then from its default. Each case builds a Tree, runs it through cli::Execute, and
 * compares what the child's run read from the registry and stored in the Tree. The registry is a
 * single object shared by the whole process, so a Tree clears it when built and when destroyed,
 * and two must not be in use at once. Environment variables are set before the run.
 */
#include "cmd/utils/flags.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lib/cli/registry.h"
#include "lib/cli/runner.h"

namespace vorlane::utils {
namespace {

using cli::FlagType;

// A root with one persistent flag and a child with local ones, the way the
// program declares them; each run records what the registry resolved.
struct Tree {
  std::unique_ptr<cli::Command> root = std::make_unique<cli::Command>("prog");
  std::string level, name, key;
  // Starts at 0 while the flag's default is 1, so a 1 after the run proves that the value was
  // read.
  long long count = 0;
  bool hookRan = false;

  Tree() {
    cli::Registry::Get().Reset();
    DeclarePersistentFlags(
        *root, {{.name = "level", .def = "info", .help = "h", .env = "FLAGS_TEST_LEVEL"}});
    auto child = std::make_unique<cli::Command>("child");
    // Set before DeclareFlags, so that the test would notice if declaring flags replaced a hook
    // the command already has.
    child->PreRun([this](cli::Command&, const std::vector<std::string>&) { hookRan = true; });
    DeclareFlags(
        *child,
        {{.name = "name", .shorthand = 'n', .def = "none", .help = "h", .env = "FLAGS_TEST_NAME"},
         {.name = "count", .type = FlagType::Int, .def = "1", .help = "h"},
         {.name = "other-name", .help = "h", .key = "shared"}});
    child->Run([this](cli::Command&, const std::vector<std::string>&) -> Status {
      auto& reg = cli::Registry::Get();
      level = reg.GetString("level");
      name = reg.GetString("name");
      count = reg.GetInt("count");
      // This value is read by the key of its row, "shared", not by the flag's name, "other-name".
      key = reg.GetString("shared");
      return Ok();
    });
    root->AddCommand(std::move(child));
  }
  ~Tree() { cli::Registry::Get().Reset(); }
};

TEST(FlagRows, ResolveFlagThenEnvironmentThenDefault) {
  struct Case {
    std::vector<std::string> args;
    const char* envName;  // nullptr = unset
    std::string name;
    long long count;
    std::string shared;
  };
  // The third row sets both sources and expects the flag to win. In the last one --other-name
  // fills the value kept under "shared" and leaves the others at their defaults.
  const Case cases[] = {
      {{"child"}, nullptr, "none", 1, ""},
      {{"child"}, "from-env", "from-env", 1, ""},
      {{"child", "-n", "flag"}, "from-env", "flag", 1, ""},
      {{"child", "--name=flag", "--count", "7"}, nullptr, "flag", 7, ""},
      {{"child", "--other-name", "x"}, nullptr, "none", 1, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    // The variable is set or removed in every round, so that one row's value cannot reach the
    // next.
    if (c.envName)
      setenv("FLAGS_TEST_NAME", c.envName, 1);
    else
      unsetenv("FLAGS_TEST_NAME");
    Tree t;
    EXPECT_EQ(cli::Execute(*t.root, c.args), 0);
    EXPECT_EQ(t.name, c.name);
    EXPECT_EQ(t.count, c.count);
    EXPECT_EQ(t.key, c.shared);
    EXPECT_TRUE(t.hookRan) << "the command's own pre-run still runs";
  }
  unsetenv("FLAGS_TEST_NAME");
}

TEST(FlagRows, PersistentFlagsResolveBelowTheRoot) {
  setenv("FLAGS_TEST_LEVEL", "debug", 1);
  {
    // The flag is declared on the root and read in the child's run. The block ends this tree
    // before the next one is built, as both use the same registry.
    Tree t;
    EXPECT_EQ(cli::Execute(*t.root, {"child"}), 0);
    EXPECT_EQ(t.level, "debug");
  }
  {
    Tree t;
    EXPECT_EQ(cli::Execute(*t.root, {"child", "--level", "error"}), 0);
    EXPECT_EQ(t.level, "error");
  }
  unsetenv("FLAGS_TEST_LEVEL");
  Tree t;
  EXPECT_EQ(cli::Execute(*t.root, {"child"}), 0);
  EXPECT_EQ(t.level, "info");
}

}  // namespace
}  // namespace vorlane::utils
