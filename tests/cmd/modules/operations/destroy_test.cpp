// destroy as the real binary against the Vorlane, helm and Kubernetes
// stand-ins, and its namespace wait in-process on a fake clock.
#include "cmd/modules/operations/destroy.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/cmd/modules/kube_fixture.h"
#include "tests/support/capture_fd.h"
#include "tests/support/fake_clock.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// One id serves as both the second account's id and the helm release name, so the tests can look
// for the same text in the uninstall call and in accounts.yaml.
const std::string kCluster = "vorlane-0b9d6f1e-3c2a-4f5e-8d7c-1a2b3c4d5e6f";

// Each test starts with projects p1 and p2 on the server and two accounts, of which the kCluster
// one is selected. SetUp signs in twice to get there: once in the base class, once here.
class DestroyTest : public KubeCli {
 protected:
  DestroyTest() { loginAnswers_ = "p1\n"; }
  void beforeLogin() override {
    // Id and name are equal, so p1 and p2 stand for the project in requests, in messages and as
    // the namespace waited for.
    for (const char* id : {"p1", "p2"})
      seed(std::string("/v1/config/projects/") + id, json{{"id", id}, {"name", id}});
  }
  void SetUp() override {
    KubeCli::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // login below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // The cluster's own account, selected, beside the first one.
    auto login = run({"login", "--username", server_.user(), "--key", server_.key(), "--url",
                      server_.url(), "--id", kCluster},
                     "p1\n");
    ASSERT_EQ(login.exitCode, 0) << login.err;
    // Forgets the sign-in traffic, so that a test's calls() holds only what its own runs sent.
    server_.clearRequests();
  }

  // Whether `want` appears in `got` in this order (other lines may sit between).
  static void expectInOrder(const std::vector<std::string>& got,
                            const std::vector<std::string>& want) {
    // Index of the next wanted line. For want {A, B}, the output {A, x, B} moves it 0, 1, 1, 2 and
    // passes, while {B, A} stops at 1 and B is reported as missing. Checking the bound first keeps
    // want[at] valid once everything has been matched.
    size_t at = 0;
    for (const auto& line : got)
      if (at < want.size() && line == want[at]) ++at;
    EXPECT_EQ(at, want.size()) << "missing from here on: " << (at < want.size() ? want[at] : "")
                               << "\nin:\n"
                               << ::testing::PrintToString(got);
  }
};

// The whole run as the real binary, with no project left to wait for (each
// wait is ten real seconds; the waits themselves are tested in-process below).
TEST_F(DestroyTest, AsksThenUninstallsAndForgetsTheAccount) {
  seedRelease(kCluster, "vorlane");
  for (const char* id : {"p1", "p2"}) {
    auto gone = server_.request("DELETE", std::string("/v1/config/projects/") + id, "", token_);
    ASSERT_EQ(gone.status, 200) << gone.body;
  }
  // The DELETE requests above came from the test itself; left in, they would break the exact
  // comparison of calls() below.
  server_.clearRequests();
  kube_.script({{"auth", {{"token", "kube-token"}}}});
  auto r = run({"destroy"}, "y\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectInOrder(lines(r.err), {"Every project of the Vorlane server (" + server_.url() +
                                   ") of the selected account (" + kCluster + ") will be deleted",
                               "Vorlane cluster has been destroyed successfully 😢"});
  // Both streams are joined for the search, so the check does not depend on which of them carries
  // the question.
  EXPECT_NE((r.out + r.err)
                .find("Vorlane cluster with id (" + kCluster +
                      ") will be destoryed, Do you want to continue"),
            std::string::npos);
  // One listing and no DELETE: the projects were already gone when the program asked.
  EXPECT_EQ(calls(), (std::vector<std::string>{"GET /v1/config/projects/*"}));
  auto helmCalls = this->helmCalls();
  ASSERT_FALSE(helmCalls.empty());
  // The uninstall has to be the last helm call. The "--" ends helm's options, so the release name
  // after it can't be taken for a flag.
  EXPECT_EQ(helmCalls.back(), "uninstall --namespace vorlane -- " + kCluster);
  EXPECT_TRUE(kube_.requests().empty());
  // Only the destroyed cluster's account may go; the first account has to survive the rewrite of
  // the file.
  std::string accounts = ReadFileText(home_.file(".vorlane/accounts.yaml"));
  EXPECT_EQ(accounts.find(kCluster), std::string::npos) << accounts;
  EXPECT_NE(accounts.find("id: " + server_.user()), std::string::npos) << accounts;
}

// Each project in turn, on a fake clock: deleted on the server, then its
// namespace checked every tick over one connection until it is gone.
TEST_F(DestroyTest, DeletesEachProjectAndWaitsForItsNamespaceOnOneConnection) {
  // p1 is missing from the first list already. p2 is still there for two lists, and the first of
  // those is spent on p1's check, so p2's own wait sees it once and then finds it gone.
  // kube-system stays throughout and must not hold up either wait.
  kube_.script({{"auth", {{"token", "kube-token"}}},
                {"namespaces",
                 {{{"name", "p1"}, {"phase", "Terminating"}, {"lists", 0}},
                  {{"name", "p2"}, {"phase", "Terminating"}, {"lists", 2}},
                  {{"name", "kube-system"}}}}});
  // deleteProject runs inside the test process, so the process's own environment has to be changed
  // and put back afterwards. getenv may return null, from which a std::string must not be built.
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home_.path().c_str(), 1);
  unsetenv("KUBECONFIG");
  {
    ScopedClock clock;
    // Starts empty and is passed to both calls by reference. Declaring it outside the loop lets
    // the second project reuse the first one's client, which the single connection checked below
    // depends on.
    std::unique_ptr<kube::Client> client;
    CaptureFd err(2);
    for (const char* id : {"p1", "p2"}) {
      auto st = modules::operations::deleteProject(id, client);
      EXPECT_TRUE(st) << id << ": " << st.error().message;
    }
    EXPECT_EQ(lines(err.Text()),
              (std::vector<std::string>{
                  "Waiting for project (p1) to get deleted, this might take up to 3 minutes",
                  "Successfully deleted project (p1)",
                  "Waiting for project (p2) to get deleted, this might take up to 3 minutes",
                  "Project deletion status (Terminating)", "Successfully deleted project (p2)"}));
    // Three ticks of ten seconds: one for p1 and two for p2.
    EXPECT_EQ(clock.clock().Elapsed(), std::chrono::seconds(30));
  }
  setenv("HOME", savedHome.c_str(), 1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"DELETE /v1/config/projects/p1",
                                               "DELETE /v1/config/projects/p2"}));
  // Three checks, one connection.
  EXPECT_EQ(kube_.requests().size(), 3u);
  EXPECT_EQ(kube_.connections(), 1u);
}

// Three runs build on one another: no release, then a release with the answer no, then the same
// release with the server stopped. The stop comes last because nothing after it could reach the
// server.
TEST_F(DestroyTest, NothingIsDeletedWithoutACluster_OnNo_OrWhenTheServerIsUnreachable) {
  auto none = run({"destroy"}, "y\n");
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(lines(none.err),
            (std::vector<std::string>{
                "vorlane cluster not found, setup a new cluster using the setup command"}));

  seedRelease(kCluster, "vorlane");
  auto no = run({"destroy"}, "n\n");
  EXPECT_EQ(no.exitCode, 0) << no.err;
  EXPECT_TRUE(calls().empty());

  server_.stop();
  auto unreachable = run({"destroy"}, "y\n");
  EXPECT_EQ(unreachable.exitCode, 255);
  EXPECT_NE(unreachable.err.find("Error: "), std::string::npos) << unreachable.err;
  // Covers the helm calls of all three runs. Looking the cluster up is allowed, uninstalling it is
  // not.
  for (const auto& call : helmCalls()) EXPECT_FALSE(call.starts_with("uninstall")) << call;
  EXPECT_TRUE(kube_.requests().empty());
  // The account must still be there after the failed run, or a later destroy would have nothing to
  // select.
  EXPECT_NE(ReadFileText(home_.file(".vorlane/accounts.yaml")).find(kCluster), std::string::npos);
}

TEST_F(DestroyTest, YesAnswersTheQuestionAndWithoutItAScriptIsToldOfIt) {
  seedRelease(kCluster, "vorlane");
  // Empty input is not the same as "n": a refusal exits with 0, a missing answer is an error with
  // 255.
  auto unanswered = run({"destroy"}, "");
  EXPECT_EQ(unanswered.exitCode, 255);
  EXPECT_NE(unanswered.err.find("Error: no answer to \"Vorlane cluster with id (" + kCluster +
                                ") will be destoryed, Do you want to continue\": the input is "
                                "not a terminal and has ended; answer it with --yes\n"),
            std::string::npos)
      << unanswered.err;
  EXPECT_TRUE(calls().empty());

  // With the question answered the run goes on to the server (unreachable here: nothing goes).
  server_.stop();
  for (const char* yes : {"--yes", "-y"}) {
    auto r = run({"destroy", yes}, "");
    EXPECT_EQ(r.exitCode, 255) << yes;
    // Input is empty again, so only the flag can have answered. An error that mentions neither the
    // question nor a missing answer shows that the run got past the prompt.
    EXPECT_EQ(r.err.find("will be destoryed"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no answer"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error: "), std::string::npos) << r.err;
  }
  for (const auto& call : helmCalls()) EXPECT_FALSE(call.starts_with("uninstall")) << call;
}

// The wait itself, on a fake clock: the Vorlane and Kubernetes stand-ins are
// real, only the ten-second ticks pass at once.
TEST_F(DestroyTest, TheWaitGivesAtMostSeventeenStatusLinesThenSkips) {
  struct Case {
    const char* name;
    json namespaces;
    std::vector<std::string> lines;
    int seconds;
  };
  std::vector<std::string> stays = {
      "Waiting for project (p1) to get deleted, this might take up to 3 minutes"};
  // Three minutes are 18 ticks of ten seconds. The first 17 each print a status line and the 18th
  // prints the skip message instead, which gives the 180 seconds expected below.
  for (int i = 0; i < 17; ++i) stays.push_back("Project deletion status (Terminating)");
  stays.push_back("Deleting project (p1) is taking to much time, skipping project (p1)");
  // The second case uses p10 because it begins with p1: the namespace has to match by its whole
  // name, or this wait would not end at the first tick.
  std::vector<Case> cases = {
      {"gone at the first tick",
       json::array({{{"name", "p1"}, {"lists", 0}}}),
       {"Waiting for project (p1) to get deleted, this might take up to 3 minutes",
        "Successfully deleted project (p1)"},
       10},
      {"no namespace of its name",
       json::array({{{"name", "p10"}}}),
       {"Waiting for project (p1) to get deleted, this might take up to 3 minutes",
        "Successfully deleted project (p1)"},
       10},
      {"stays", json::array({{{"name", "p1"}, {"phase", "Terminating"}}}), stays, 180},
  };
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home_.path().c_str(), 1);
  unsetenv("KUBECONFIG");
  for (const auto& c : cases) {
    // Seeded anew for each case, since the previous deleteProject removed p1 from the server.
    seed("/v1/config/projects/p1", json{{"id", "p1"}, {"name", "p1"}});
    kube_.script({{"auth", {{"token", "kube-token"}}}, {"namespaces", c.namespaces}});
    // A new clock and a new client per case keep the elapsed time and the connection of one case
    // out of the next.
    ScopedClock clock;
    std::unique_ptr<kube::Client> client;
    CaptureFd err(2);
    auto st = modules::operations::deleteProject("p1", client);
    std::string text = err.Text();
    // Giving up on a namespace is not an error: the case that stays for the full 180 seconds must
    // succeed too.
    EXPECT_TRUE(st) << c.name << ": " << st.error().message;
    EXPECT_EQ(lines(text), c.lines) << c.name;
    EXPECT_EQ(clock.clock().Elapsed(), std::chrono::seconds(c.seconds)) << c.name;
  }
  setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace vorlane::testing
