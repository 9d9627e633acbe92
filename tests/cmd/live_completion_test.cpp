// Completion of values fetched from the server: bounded in time, and answered
// from a short-lived cache per account and server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "cmd/utils/credentials.h"
#include "tests/support/cli_session.h"
#include "tests/support/pty_runner.h"

namespace vorlane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Drives the hidden __complete command and counts what reaches the server, to tell cached answers
// from fetched ones. The fixture's tests fill the cache with one completion, change the account,
// the setting or the data, and complete again. The deadline tests use no fixture: they write an
// account file by hand that points at a socket which accepts connections but sends nothing, and
// measure how long the program takes. Request counts depend on calls() being read between steps,
// as each read starts a new count.
class LiveCompletion : public SignedInCli {
 protected:
  void beforeLogin() override {
    for (const char* id : {"p1", "p2"})
      seed(std::string("/v1/config/projects/") + id, nlohmann::json{{"id", id}, {"name", id}});
    loginAnswers_ = "\n";
  }
  std::string cacheFile() const { return home_.file(".vorlane/completion-cache.json"); }
  // Completion with the cache switched on.
  ProcResult complete(const std::vector<std::string>& words, const std::string& project = "") {
    std::map<std::string, std::string> env{{"VORLANE_COMPLETION_CACHE", "10"}};
    if (!project.empty()) env["PROJECT"] = project;
    std::vector<std::string> args{"__complete"};
    // The last word is the one being completed; an empty string stands for a cursor after a space.
    args.insert(args.end(), words.begin(), words.end());
    return cli(args, "", env);
  }
};

TEST_F(LiveCompletion, ACacheHitSendsNothing) {
  const std::vector<std::string> projects = {"--project", ""};
  int logins = 0;
  EXPECT_EQ(complete(projects).out, "p1\np2\n:0\n");
  EXPECT_EQ(calls(&logins).size(), 1u);
  EXPECT_EQ(logins, 1);

  EXPECT_EQ(complete(projects).out, "p1\np2\n:0\n");
  // Set back to zero so that the count covers the second completion alone.
  logins = 0;
  EXPECT_TRUE(calls(&logins).empty());
  EXPECT_EQ(logins, 0);
  struct stat st {};
  ASSERT_EQ(stat(cacheFile().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: the cache holds replies fetched
  // with an account's credentials, so only the owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Another request is another entry; a resource completion is cached the same way.
  seed("/v1/config/projects/p1/database/db/config/db-config",
       {{"type", "postgres"}, {"conn", "x"}});
  // Discards what was recorded so far, so the next count belongs to the completion alone.
  calls();
  const std::vector<std::string> aliases = {"get", "db-configs", ""};
  EXPECT_EQ(complete(aliases, "p1").out, "db\n:0\n");
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_EQ(complete(aliases, "p1").out, "db\n:0\n");
  EXPECT_TRUE(calls().empty());
}

TEST_F(LiveCompletion, AnswersAreKeptPerAccountAndServer) {
  const std::vector<std::string> projects = {"--project", ""};
  EXPECT_EQ(complete(projects).out, "p1\np2\n:0\n");
  EXPECT_EQ(calls().size(), 1u);
  // The same account through another address of the server.
  std::string other = "http://localhost:" + std::to_string(server_.port());
  auto login =
      cli({"login", "--username", server_.user(), "--key", server_.key(), "--url", other}, "\n");
  ASSERT_EQ(login.exitCode, 0) << login.err;
  // The sign-in above sent requests of its own; dropping them keeps them out of the next count.
  calls();
  EXPECT_EQ(complete(projects).out, "p1\np2\n:0\n");
  // User, key and data are unchanged and only the URL differs, so a request here shows that the
  // server address is part of what identifies an entry.
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_EQ(complete(projects).out, "p1\np2\n:0\n");
  EXPECT_TRUE(calls().empty());
}

TEST_F(LiveCompletion, WithoutTheSettingEveryTabAsks) {
  // The empty string leaves the variable unset; "0" and the non-number "soon" must also mean no
  // cache. Each setting runs twice, because only a second request shows that nothing was kept.
  for (const char* setting : {"", "0", "soon"}) {
    for (int i = 0; i < 2; ++i) {
      int logins = 0;
      std::map<std::string, std::string> env;
      if (*setting) env["VORLANE_COMPLETION_CACHE"] = setting;
      EXPECT_EQ(cli({"__complete", "--project", ""}, "", env).out, "p1\np2\n:0\n");
      EXPECT_EQ(calls(&logins).size(), 1u) << setting;
      EXPECT_EQ(logins, 1);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(cacheFile()));
}

TEST_F(LiveCompletion, ChangesMadeByTheProgramEmptyTheCache) {
  const std::vector<std::string> projects = {"--project", ""};
  EXPECT_EQ(complete(projects).out, "p1\np2\n:0\n");
  ASSERT_TRUE(std::filesystem::exists(cacheFile()));
  auto r = cli({"delete", "projects", "p2"}, "\n", "p2");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(cacheFile()));
  // Besides showing that p2 is gone, this fills the cache again, so the apply below has an old
  // answer to clear. If it stayed, the last completion would still print p1 alone.
  EXPECT_EQ(complete(projects).out, "p1\n:0\n");

  WriteFileText(home_.file("p3.yaml"),
                "api: /v1/config/projects/{project}\nmeta:\n  project: p3\nspec:\n  id: p3\n  "
                "name: p3\ntype: project\n");
  r = cli({"apply", "-f", home_.file("p3.yaml")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(complete(projects).out, "p1\np3\n:0\n");
}

// A loopback port that takes connections and never answers.
class SilentServer {
 public:
  // The zeroed port lets the kernel pick a free one, which getsockname() reads back. Nothing calls
  // accept(): the kernel completes connections into the listen queue by itself, so a client
  // connects and then waits. If a step fails, port_ stays 0, which the tests check before going
  // on.
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(fd_, 16) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The file is written directly because signing in through the program would need a server that
// answers. The second "silent" selects the account with that id.
void storeAccountFor(const TempDir& home, int port) {
  std::filesystem::create_directories(home.file(".vorlane"));
  model::Credential c{
      {{"silent", "admin", "k3y", "http://127.0.0.1:" + std::to_string(port), "p1"}}, "silent"};
  WriteFileText(home.file(".vorlane/accounts.yaml"), utils::CredentialToYaml(c));
}

TEST(CompletionDeadline, ASilentServerCostsNoMoreThanTheDeadline) {
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  TempDir home;
  storeAccountFor(home, silent.port());
  struct Case {
    std::vector<std::string> words;
    const char* timeout;  // nullptr: the default
    std::chrono::milliseconds deadline;
  } cases[] = {
      {{"--project", ""}, nullptr, std::chrono::milliseconds(2000)},
      {{"--project", ""}, "0.5", std::chrono::milliseconds(500)},
      {{"get", "db-rules", ""}, "0.3", std::chrono::milliseconds(300)},
      {{"accounts", "set-default-project", ""}, "1", std::chrono::milliseconds(1000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + (c.timeout ? c.timeout : "default"));
    ProcOptions o;
    o.env = {{"HOME", home.path()}};
    if (c.timeout) o.env["VORLANE_COMPLETION_TIMEOUT"] = c.timeout;
    o.unsetEnv = {"PROJECT", "LOG_LEVEL"};
    // A value inherited from the caller's environment would replace the default this case
    // measures.
    if (!c.timeout) o.unsetEnv.push_back("VORLANE_COMPLETION_TIMEOUT");
    o.timeout = std::chrono::seconds(20);
    std::vector<std::string> args{"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto start = Clock::now();
    auto r = RunCli(args, o);
    auto took = Clock::now() - start;
    EXPECT_EQ(r.exitCode, 0);
    // Running out of time is not reported as an error: the shell gets a directive line with no
    // candidates, status 0 and nothing on standard error.
    EXPECT_EQ(r.out, ":4\n");
    EXPECT_EQ(r.err, "");
    // The extra 500 ms allows for starting and ending the process: the default case must finish in
    // under 2.5 s.
    EXPECT_LT(took, c.deadline + std::chrono::milliseconds(500));
  }
}

TEST(CompletionDeadline, NeverWritesToTheTerminal) {
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  TempDir home;
  storeAccountFor(home, silent.port());
  testing::PtyRunner pty;
  // The debug log level makes stray log lines as likely as possible, and the pseudo-terminal would
  // capture them along with the protocol.
  ASSERT_TRUE(pty.Start(
      {{CliPath(), "__complete", "--project", ""},
       {"HOME=" + home.path(), "VORLANE_COMPLETION_TIMEOUT=0.3", "PROJECT=", "LOG_LEVEL=debug"}}))
      << pty.error();
  auto status = pty.Wait(std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value());
  // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // Standard output is the terminal here; it carries the protocol and nothing else.
  EXPECT_EQ(pty.Output(), ":4\r\n");
}

}  // namespace
}  // namespace vorlane::testing
