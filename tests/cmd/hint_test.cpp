// The advice line after the common failures: on standard error, after the
// failure's own messages, with the exit status unchanged.
#include <gtest/gtest.h>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

// Provokes common failures through the real program and compares the last line of standard error
// with the full advice text. Some runs use an empty home, where no account is stored; the others
// use the signed-in one. A final test checks that a successful command gives no advice.
constexpr const char* kNoAccount =
    "hint: no account is stored; sign in first with vorlane-cli login --url URL --username USER "
    "--key KEY\n";
constexpr const char* kNoProject =
    "hint: name the project with --project ID or the PROJECT environment variable, or store a "
    "default with vorlane-cli accounts set-default-project ID\n";

std::string lastLine(const std::string& text) {
  if (text.empty()) return "";
  // Starting at size - 2 skips the final newline: in "a\nb\n" the search begins at index 2, finds
  // the newline at 1 and returns "b\n".
  auto cut = text.rfind('\n', text.size() - 2);
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

class Hints : public SignedInCli {};

TEST_F(Hints, FollowTheFailureAndKeepItsExitStatus) {
  TempDir empty;
  // Uses the empty directory as HOME in place of the fixture's signed-in one, so no accounts file
  // can be found.
  auto noHome = [&](std::vector<std::string> args) {
    ProcOptions o;
    o.env = {{"HOME", empty.path()}};
    o.unsetEnv = {"PROJECT", "LOG_LEVEL"};
    o.timeout = std::chrono::seconds(30);
    return RunCli(args, o);
  };
  struct Case {
    const char* name;
    // Holds a finished run: the commands execute while the table is being built, before the loop
    // starts.
    ProcResult run;
    std::string message, hint;
  } cases[] = {
      {"no accounts file", noHome({"get", "db-rules", "--project", "p"}),
       "Couldn't get account details or login token", kNoAccount},
      {"no accounts file, accounts view", noHome({"accounts", "view"}),
       "error getting credential unable to read accounts config file", kNoAccount},
      {"no project", cli({"get", "db-rules"}), "Project not specified in flag", kNoProject},
      {"no project for delete", cli({"delete", "db-configs"}), "Project not specified in flag",
       kNoProject},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectFailed(c.run, c.message);
    EXPECT_EQ(lastLine(c.run.err), c.hint) << c.run.err;
    EXPECT_EQ(c.run.out.find("hint:"), std::string::npos);
  }
}

TEST_F(Hints, NameTheAccountThatCannotSignIn) {
  // Set after the fixture has signed in, so a stored account exists but its next sign-in is
  // refused.
  ASSERT_TRUE(server_.fail(
      {{"path", "/v1/config/login"}, {"status", 401}, {"body", R"({"error":"bad key"})"}}));
  auto r = cli({"get", "db-rules"}, "", "p");
  expectFailed(r, "Couldn't get account details or login token");
  EXPECT_EQ(lastLine(r.err),
            "hint: the selected account (" + server_.user() + ") could not sign in to " +
                server_.url() +
                "; check the server, sign in again with vorlane-cli login, or select another "
                "account with vorlane-cli accounts set ID\n")
      << r.err;
}

TEST_F(Hints, NoneAfterASuccess) {
  auto r = cli({"get", "projects"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("hint:"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vorlane::testing
