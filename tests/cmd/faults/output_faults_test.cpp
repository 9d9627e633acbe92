// Standard output that cannot be written (a full disk, /dev/full) must fail the command.
#include <gtest/gtest.h>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

class OutputFaultsTest : public SignedInCli {
 protected:
  OutputFaultsTest() { loginAnswers_ = "p1\n"; }
  void beforeLogin() override {
    for (int i = 0; i < 50; ++i) {
      std::string id = "p" + std::to_string(i);
      seed("/v1/config/projects/" + id, json{{"id", id}, {"name", std::string(2000, 'n')}});
    }
  }
};

TEST_F(OutputFaultsTest, FullStandardOutputFailsEveryCommand) {
  const std::vector<std::vector<std::string>> commands = {
      {"get", "projects"},        // about 100 KB, flushed in pieces
      {"get", "projects", "p1"},  // one small document, written at the end
      {"accounts", "view"},      {"completion", "bash"}, {"--version"}, {"help", "get"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    ProcOptions options;
    options.env["HOME"] = home_.path();
    options.unsetEnv = {"PROJECT", "LOG_LEVEL"};
    options.stdoutPath = "/dev/full";
    auto full = RunCli(args, options);
    expectFailed(full, "Error: cannot write to standard output");
    EXPECT_EQ(full.err.find("Error:"), full.err.rfind("Error:")) << "one error line";

    TempDir dir;
    options.stdoutPath = dir.file("out");
    auto fine = RunCli(args, options);
    EXPECT_EQ(fine.exitCode, 0) << fine.err;
    EXPECT_FALSE(ReadFileText(dir.file("out")).empty());
  }
}

}  // namespace
}  // namespace vorlane::testing
