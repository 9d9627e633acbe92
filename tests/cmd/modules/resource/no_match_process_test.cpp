// The delete chooser as scripts and people meet it: a prefix that matches nothing never picks
// an id by itself, and ids from the server cannot paint or forge the question.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>

#include "tests/support/cli_session.h"
#include "tests/support/pty_runner.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

const std::string kRules = "/v1/config/projects/p1/database/db/collections/";
constexpr const char* kNoMatch = "Warning! No resource found for prefix provided, showing all";

class NoMatchDelete : public SignedInCli {
 protected:
  std::vector<std::string> deletes() {
    std::vector<std::string> out;
    for (const auto& call : calls())
      if (call.rfind("DELETE ", 0) == 0) out.push_back(call);
    return out;
  }

  // Starts the program on a terminal of its own, signed in, in project p1.
  void startOnTerminal(PtyRunner& pty, const std::vector<std::string>& args) {
    std::vector<std::string> argv{CliPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(
        pty.Start({.argv = argv, .env = {"HOME=" + home_.path(), "PROJECT=p1", "NO_COLOR=1"}}))
        << pty.error();
  }
};

TEST_F(NoMatchDelete, ARetriedDeleteWithoutATerminalRemovesNothingElse) {
  seed(kRules + "remove-me/rules", {{"rule", "allow"}});
  seed(kRules + "keep-me/rules", {{"rule", "allow"}});
  seed(kRules + "keep-too/rules", {{"rule", "allow"}});
  sent();

  auto first = cli({"delete", "db-rules", "db", "remove-me"}, "\n", "p1");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(deletes(), (std::vector<std::string>{"DELETE " + kRules +
                                                 "remove-me/rules?col=remove-me&dbAlias=db"}));

  // The same line again: the rule is gone, and nothing else may take its place.
  auto again = cli({"delete", "db-rules", "db", "remove-me"}, "\n", "p1");
  EXPECT_EQ(again.exitCode, 255);
  EXPECT_NE(again.err.find(std::string("Error: ") + kNoMatch + "\n"), std::string::npos)
      << again.err;
  EXPECT_EQ(again.err.find("Choose the resource ID"), std::string::npos) << again.err;
  EXPECT_TRUE(deletes().empty());

  // With one rule left the old shortcut took it without a question.
  auto other = cli({"delete", "db-rules", "db", "keep-t"}, "\n", "p1");
  ASSERT_EQ(other.exitCode, 0) << other.err;
  deletes();
  auto last = cli({"delete", "db-rules", "db", "gone-rule"}, "", "p1");
  EXPECT_EQ(last.exitCode, 255);
  EXPECT_TRUE(deletes().empty());
  EXPECT_NE(cli({"get", "db-rules", "db"}, "", "p1").out.find("col: keep-me"), std::string::npos);

  // An empty prefix keeps its shortcut: the only rule goes without a question.
  auto all = cli({"delete", "db-rules", "db"}, "", "p1");
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(deletes(), (std::vector<std::string>{"DELETE " + kRules +
                                                 "keep-me/rules?col=keep-me&dbAlias=db"}));
}

TEST_F(NoMatchDelete, OnATerminalTheQuestionOffersEveryIdEvenASingleOne) {
  seed(kRules + "only-rule/rules", {{"rule", "allow"}});
  sent();
  PtyRunner pty;
  startOnTerminal(pty, {"delete", "db-rules", "db", "gone-rule"});
  ASSERT_TRUE(pty.WaitFor("Choose the resource ID:", 10s)) << pty.Output();
  ASSERT_TRUE(pty.WaitFor("> only-rule", 10s)) << pty.Output();
  EXPECT_NE(pty.Output().find(kNoMatch), std::string::npos) << pty.Output();
  // Ctrl-C: the user changed their mind, nothing is deleted.
  ASSERT_TRUE(pty.Write(keys::kCtrlC));
  auto status = pty.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 255) << pty.Output();
  EXPECT_TRUE(deletes().empty());
}

TEST_F(NoMatchDelete, IdsFromTheServerAreShownEscapedInTheQuestion) {
  // One id painted with a colour, one with a line end that would start a forged option
  // (put straight into the server's state: no request path can carry a line end).
  seed("/v1/config/projects/p1/eventing/triggers/red%1B%5B31mtrigger", {{"type", "DB_INSERT"}});
  json state = server_.state();
  const std::string forged = "plain\n> forged";
  state["resources"]["eventing-trigger"]["p1/" + forged] = {
      {"segments", {{"id", forged}, {"project", "p1"}}}, {"value", {{"type", "DB_INSERT"}}}};
  ASSERT_TRUE(server_.setState(state));
  auto listed = cli({"get", "eventing-triggers", "-o", "json"}, "", "p1");
  ASSERT_NE(listed.out.find("\\u001b[31m"), std::string::npos) << listed.out << listed.err;

  PtyRunner pty;
  startOnTerminal(pty, {"delete", "eventing-triggers"});
  ASSERT_TRUE(pty.WaitFor("plain\\n> forged", 10s)) << pty.Output();
  ASSERT_TRUE(pty.WaitFor("red\\x1b[31mtrigger", 10s)) << pty.Output();
  EXPECT_EQ(pty.Output().find("\x1b[31m"), std::string::npos) << pty.Output();
  EXPECT_EQ(pty.Output().find("\n> forged"), std::string::npos) << pty.Output();
  ASSERT_TRUE(pty.Write(keys::kCtrlC));
  ASSERT_TRUE(pty.Wait(10s).has_value());
  EXPECT_TRUE(deletes().empty());
}

}  // namespace
}  // namespace vorlane::testing
