/*
 * Checks that tables of flag rows declare a command's flags and later fill a plain options struct
 * from them. Each test builds a small command tree, runs it through cli::Execute, and has the run
 * function call FillOptions with the same table that declared the flags. The resolved values live
 * in a registry shared by the whole process, so it is reset before a tree is declared and again at
 * the end. The tests cover the order of flag, environment and default, flags inherited from the
 * root, the type of each field, and two commands sharing a key.
 */
#include "cmd/utils/flags.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "lib/cli/registry.h"
#include "lib/cli/runner.h"

namespace vorlane::utils {
namespace {

using cli::FlagType;

// The options of the tree's two commands, each field named by its flag's row.
struct RootOptions {
  std::string level;
};
// count starts at 0 while its flag defaults to "1", so a count of 1 in a test proves that
// FillOptions wrote the field.
struct ChildOptions {
  std::string name;
  long long count = 0;
  std::string shared;
};

constexpr FlagRow<RootOptions> kRootFlags[] = {
    {Bind<&RootOptions::level>,
     {.name = "level", .def = "info", .help = "h", .env = "FLAGS_TEST_LEVEL"}},
};
// The last row is typed as --other-name but has the key "shared". It has no default, so its field
// is empty when the flag is not given.
constexpr FlagRow<ChildOptions> kChildFlags[] = {
    {Bind<&ChildOptions::name>,
     {.name = "name", .shorthand = 'n', .def = "none", .help = "h", .env = "FLAGS_TEST_NAME"}},
    {Bind<&ChildOptions::count>, {.name = "count", .def = "1", .help = "h"}},
    {Bind<&ChildOptions::shared>, {.name = "other-name", .help = "h", .key = "shared"}},
};

// A root with one persistent flag and a child with local ones, the way the
// program declares them; each run records what its options were filled with.
struct Tree {
  std::unique_ptr<cli::Command> root = std::make_unique<cli::Command>("prog");
  std::string level, name, key;
  long long count = 0;
  bool hookRan = false;

  // The reset comes first, so that nothing an earlier test declared or set is still in the
  // registry.
  Tree() {
    cli::Registry::Get().Reset();
    DeclarePersistentFlags(*root, kRootFlags);
    auto child = std::make_unique<cli::Command>("child");
    // Set before DeclareFlags, so hookRan shows that declaring flags keeps a hook the command
    // already had.
    child->PreRun([this](cli::Command&, const std::vector<std::string>&) { hookRan = true; });
    DeclareFlags(*child, kChildFlags);
    // Captures this, which stays valid because a Tree can be neither copied nor moved.
    child->Run([this](cli::Command&, const std::vector<std::string>&) -> Status {
      RootOptions global;
      FillOptions(global, kRootFlags);
      ChildOptions own;
      FillOptions(own, kChildFlags);
      level = global.level;
      name = own.name;
      count = own.count;
      key = own.shared;
      return Ok();
    });
    root->AddCommand(std::move(child));
  }
  ~Tree() { cli::Registry::Get().Reset(); }
};

// A flag beats the environment and the environment beats the default: with FLAGS_TEST_NAME at
// from-env, a bare child gives from-env, while -n flag gives flag.
TEST(FlagRows, ResolveFlagThenEnvironmentThenDefault) {
  struct Case {
    std::vector<std::string> args;
    const char* envName;  // nullptr = unset
    std::string name;
    long long count;
    std::string shared;
  };
  const Case cases[] = {
      {{"child"}, nullptr, "none", 1, ""},
      {{"child"}, "from-env", "from-env", 1, ""},
      {{"child", "-n", "flag"}, "from-env", "flag", 1, ""},
      {{"child", "--name=flag", "--count", "7"}, nullptr, "flag", 7, ""},
      {{"child", "--other-name", "x"}, nullptr, "none", 1, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    if (c.envName)
      setenv("FLAGS_TEST_NAME", c.envName, 1);
    else
      unsetenv("FLAGS_TEST_NAME");
    // A new tree for each row, so a flag given in one row does not carry over to the next.
    Tree t;
    EXPECT_EQ(cli::Execute(*t.root, c.args), 0);
    EXPECT_EQ(t.name, c.name);
    EXPECT_EQ(t.count, c.count);
    EXPECT_EQ(t.key, c.shared);
    EXPECT_TRUE(t.hookRan) << "the command's own pre-run still runs";
  }
  unsetenv("FLAGS_TEST_NAME");
}

// The flag is declared on the root but typed after the child's name. The steps go from environment
// (debug) to flag over environment (error) to default (info).
TEST(FlagRows, PersistentFlagsResolveBelowTheRoot) {
  setenv("FLAGS_TEST_LEVEL", "debug", 1);
  {
    Tree t;
    EXPECT_EQ(cli::Execute(*t.root, {"child"}), 0);
    EXPECT_EQ(t.level, "debug");
  }
  {
    // The blocks end one Tree before the next is built; its destructor resets the registry and
    // would otherwise clear what the next one declared.
    Tree t;
    EXPECT_EQ(cli::Execute(*t.root, {"child", "--level", "error"}), 0);
    EXPECT_EQ(t.level, "error");
  }
  unsetenv("FLAGS_TEST_LEVEL");
  Tree t;
  EXPECT_EQ(cli::Execute(*t.root, {"child"}), 0);
  EXPECT_EQ(t.level, "info");
}

// Every field type gives its flag's type, and the value parsed as that type
// reaches the field.
struct Typed {
  std::string text;
  bool on = false;
  long long number = 0;
  std::chrono::nanoseconds wait{0};
  std::vector<std::string> list;
};

constexpr FlagRow<Typed> kTypedFlags[] = {
    {Bind<&Typed::text>, {.name = "text", .help = "h"}},
    {Bind<&Typed::on>, {.name = "on", .def = "false", .help = "h"}},
    {Bind<&Typed::number>, {.name = "number", .def = "0", .help = "h"}},
    {Bind<&Typed::wait>, {.name = "wait", .def = "0s", .help = "h"}},
    {Bind<&Typed::list>, {.name = "list", .help = "h"}},
};

TEST(FlagRows, TheFieldsTypeIsTheFlagsType) {
  cli::Registry::Get().Reset();
  cli::Command root("prog");
  auto child = std::make_unique<cli::Command>("child");
  DeclareFlags(*child, kTypedFlags);
  Typed got;
  child->Run([&got](cli::Command&, const std::vector<std::string>&) -> Status {
    FillOptions(got, kTypedFlags);
    return Ok();
  });
  cli::Command& c = root.AddCommand(std::move(child));
  const std::pair<const char*, cli::FlagType> types[] = {
      {"text", FlagType::String},   {"on", FlagType::Bool},         {"number", FlagType::Int},
      {"wait", FlagType::Duration}, {"list", FlagType::StringList},
  };
  for (const auto& [name, type] : types) {
    ASSERT_NE(c.LookupFlag(name), nullptr) << name;
    EXPECT_EQ(c.LookupFlag(name)->type, type) << name;
  }
  // 1m30s is 60 + 30 = 90 seconds. "a,b" is split at the comma and the second --list adds to the
  // first, giving a, b, c. The -3 is read as the value of --number, not as a flag.
  EXPECT_EQ(cli::Execute(root, {"child", "--text", "t", "--on", "--number", "-3", "--wait", "1m30s",
                                "--list", "a,b", "--list", "c"}),
            0);
  EXPECT_EQ(got.text, "t");
  EXPECT_TRUE(got.on);
  EXPECT_EQ(got.number, -3);
  EXPECT_EQ(got.wait, std::chrono::seconds(90));
  EXPECT_EQ(got.list, (std::vector<std::string>{"a", "b", "c"}));
  cli::Registry::Get().Reset();
}

// Two commands whose flags share a key: each run resolves its own command's flag.
struct Shared {
  std::string value;
};
constexpr FlagRow<Shared> kFirstFlags[] = {
    {Bind<&Shared::value>, {.name = "first", .def = "one", .help = "h", .key = "same"}},
};
constexpr FlagRow<Shared> kSecondFlags[] = {
    {Bind<&Shared::value>, {.name = "second", .def = "two", .help = "h", .key = "same"}},
};

// Both commands are declared in every case, second after first. The row that runs only "first" and
// expects "one" shows that the later declaration does not take over the key.
TEST(FlagRows, TheCommandThatRunsBindsASharedKey) {
  struct Case {
    std::vector<std::string> args;
    std::string value;
  };
  const Case cases[] = {
      {{"first"}, "one"},
      {{"second"}, "two"},
      {{"first", "--first", "x"}, "x"},
      {{"second", "--second", "y"}, "y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    cli::Registry::Get().Reset();
    cli::Command root("prog");
    Shared got;
    // The braced list needs both pairs to have one type, and a span made from an array carries its
    // length. The two tables must therefore have the same number of rows.
    for (auto [name, rows] : {std::pair{"first", std::span(kFirstFlags)},
                              std::pair{"second", std::span(kSecondFlags)}}) {
      auto child = std::make_unique<cli::Command>(name);
      DeclareFlags(*child, rows);
      // rows is captured by value, because the loop variable is gone by the time the command runs;
      // got outlives the run and is captured by reference.
      child->Run([&got, rows](cli::Command&, const std::vector<std::string>&) -> Status {
        FillOptions(got, rows);
        return Ok();
      });
      root.AddCommand(std::move(child));
    }
    EXPECT_EQ(cli::Execute(root, c.args), 0);
    EXPECT_EQ(got.value, c.value);
  }
  cli::Registry::Get().Reset();
}

}  // namespace
}  // namespace vorlane::utils
