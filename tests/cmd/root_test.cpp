#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace vorlane::testing {
namespace {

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
  for (const char* word : {"completion", "get", "generate", "delete", "--log-level", "--project"})
    EXPECT_NE(h.out.find(word), std::string::npos) << word;
}

TEST(RootCommand, FrameworkErrorsExitWith255AndOneErrorLine) {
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
  auto r = RunCli({"completion", "fish", "--log-level", "INFO"}, clean());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("Invalid log level (INFO) provided"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Defaulting to `info` level"), std::string::npos) << r.err;

  auto env = clean();
  env.env["LOG_LEVEL"] = "loud";
  r = RunCli({"completion", "fish"}, env);
  EXPECT_NE(r.err.find("Invalid log level (loud) provided"), std::string::npos) << r.err;

  // The flag wins over the variable.
  r = RunCli({"completion", "fish", "--log-level", "error"}, env);
  EXPECT_EQ(r.err, "");
}

TEST(RootCommand, GetGroupIgnoresTheLogLevel) {
  // The group's own empty hook shadows the root's, so the value is never read.
  auto r = RunCli({"get", "--log-level", "INFO"}, clean());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err.find("Invalid log level"), std::string::npos) << r.err;
}

TEST(RootCommand, GroupsPrintHelpForUnknownWordsButFailQuietlyOnUnknownFlags) {
  for (const char* group : {"get", "generate", "delete"}) {
    auto r = RunCli({group, "nosuch"}, clean());
    EXPECT_EQ(r.exitCode, 0) << group;
    EXPECT_NE(r.out.find("Usage:"), std::string::npos);
    auto f = RunCli({group, "--nosuch"}, clean());
    EXPECT_EQ(f.exitCode, 255) << group;
    EXPECT_EQ(f.err, "") << group;
  }
}

}  // namespace
}  // namespace vorlane::testing

namespace vorlane::testing {
namespace {

// Every run starts the program, so its start-up must not pay for loading
// libcurl's or libcrypto's dependency chains: both are loaded on first use.
TEST(RootCommand, StartsWithoutTheTlsAndHttpLibraries) {
  auto r = RunProcess("/usr/bin/ldd", {CliPath()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
  for (const char* lib : {"libcurl", "libssl", "libcrypto", "libgnutls"})
    EXPECT_EQ(r.out.find(lib), std::string::npos) << lib << " in\n" << r.out;
}

}  // namespace
}  // namespace vorlane::testing
