// Many writers at once, and writers killed at random moments.
#include <signal.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

#include "cmd/utils/credentials.h"
#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

// Both tests put the accounts file under stress with real `login` processes: fifty at once, then
// forty that are killed after a random delay. The file must keep every finished login and stay
// readable with its earlier accounts.
class LoginRobustnessTest : public CliTest {
 protected:
  LoginRobustnessTest() : CliTest(DemoServer()) {}
};

TEST_F(LoginRobustnessTest, FiftyConcurrentLoginsLeaveFiftyAccounts) {
  std::vector<pid_t> pids;
  for (int i = 0; i < 50; ++i) {
    pids.push_back(spawn({"login", "--url", server_.url(), "--username", "demo", "--key",
                          "k3y-s3cret", "--id", "acc-" + std::to_string(i)}));
  }
  int failed = 0;
  // Every child is reaped, even after one has failed.
  for (pid_t p : pids) failed += reap(p) != 0;
  EXPECT_EQ(failed, 0);
  auto ids = storedIds();
  std::set<std::string> unique(ids.begin(), ids.end());
  // A lost update would shorten the list; a doubled entry would shorten the set.
  EXPECT_EQ(ids.size(), 50u);
  EXPECT_EQ(unique.size(), 50u);
}

TEST_F(LoginRobustnessTest, KilledWriterNeverLeavesABrokenFile) {
  seed({{account("a"), account("b")}, "a"});
  // The fixed seed repeats the delays, not the exact point of the kill.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> delayUs(0, 40000);
  for (int round = 0; round < 40; ++round) {
    // Only w0, w1 and w2 occur, so later rounds can replace entries as well as add them.
    pid_t pid = spawn({"login", "--url", server_.url(), "--username", "demo", "--key", "k3y-s3cret",
                       "--id", "w" + std::to_string(round % 3)});
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    kill(pid, SIGKILL);
    // Reaped before the file is read, so the writer is gone.
    reap(pid);
    auto c = utils::CredentialFromYaml(ReadFileText(accountsFile()), accountsFile());
    ASSERT_TRUE(c.has_value()) << "round " << round << ": " << c.error().message;
    auto has = [&](const std::string& id) {
      return std::any_of(c->Accounts.begin(), c->Accounts.end(),
                         [&](const model::Account& a) { return a.ID == id; });
    };
    ASSERT_TRUE(has("a") && has("b")) << "round " << round;
  }
}

}  // namespace
}  // namespace vorlane::testing
