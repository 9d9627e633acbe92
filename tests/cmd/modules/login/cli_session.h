// A stand-in server, a throw-away HOME and vorlane-cli run as a process against them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cmd/utils/credentials.h"
#include "tests/support/process.h"
#include "tests/support/standin.h"

namespace vorlane::testing {

// Base for tests that run the real program. GoogleTest builds a new fixture object for each test,
// so each one starts with its own server and an empty home, and nothing a login stores reaches the
// next test.
class CliSession : public ::testing::Test {
 protected:
  CliSession() : server_(StandinOptions{.users = {{"demo", "k3y-s3cret"}}}) {}
  // The server starts in the constructor, but ASSERT macros work only in functions returning void,
  // so its state is checked here.
  void SetUp() override { ASSERT_TRUE(server_.running()) << server_.error(); }

  std::string stateDir() const { return home_.path() + "/.vorlane"; }
  std::string accountsFile() const { return stateDir() + "/accounts.yaml"; }

  // HOME and NO_COLOR are set last and so win over the caller's values. The listed variables are
  // removed so that settings in the developer's own shell can't change a result.
  ProcResult run(const std::vector<std::string>& args, const std::string& input = "",
                 std::map<std::string, std::string> env = {}) {
    env["HOME"] = home_.path();
    env["NO_COLOR"] = "1";
    return RunCli(args,
                  ProcOptions{.env = env,
                              .unsetEnv = {"USER_NAME", "ID", "KEY", "URL", "PROJECT", "LOG_LEVEL"},
                              .input = input,
                              .timeout = std::chrono::milliseconds(20000)});
  }
  // Supplies only the server's address; user, key and the rest come from extra or from the input.
  ProcResult login(const std::vector<std::string>& extra, const std::string& input = "") {
    std::vector<std::string> args{"login", "--url", server_.url()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args, input);
  }

  // Writes the accounts file directly, without a login. The directory is created first because a
  // new home doesn't have it yet.
  void seed(const model::Credential& c) {
    std::filesystem::create_directories(stateDir());
    WriteFileText(accountsFile(), utils::CredentialToYaml(c));
  }
  // Returns a value, so it can't use ASSERT: an unreadable file is recorded as a failure and the
  // caller goes on with an empty credential.
  model::Credential stored() {
    auto c = utils::CredentialFromYaml(ReadFileText(accountsFile()), accountsFile());
    EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().message);
    return c ? *c : model::Credential{};
  }
  std::vector<std::string> storedIds() {
    std::vector<std::string> ids;
    for (const auto& a : stored().Accounts) ids.push_back(a.ID);
    return ids;
  }
  model::Account account(const std::string& id) {
    return {id, server_.user(), server_.key(), server_.url(), ""};
  }
  // Creates projects on the server through its API.
  void addProjects(const std::vector<std::string>& ids) {
    std::string token = server_.login();
    // Ends only this function; a caller that depends on the projects has to check HasFatalFailure
    // itself.
    ASSERT_FALSE(token.empty());
    for (const auto& id : ids) {
      auto r = server_.request("POST", "/v1/config/projects/" + id,
                               nlohmann::json{{"id", id}, {"name", id}}.dump(), token);
      ASSERT_EQ(r.status, 200) << r.body;
    }
  }

  // Starts vorlane-cli without waiting, output discarded; the caller reaps it.
  pid_t spawn(const std::vector<std::string>& args) {
    // The child gets just these two variables, so nothing else from the test's environment reaches
    // it.
    std::vector<std::string> env{"HOME=" + home_.path(), "PATH=/usr/bin:/bin"};
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> argv{const_cast<char*>(CliPath().c_str())};
      static std::string path = CliPath();
      // Replaces the first entry with the writable copy of the path, the same string that execve
      // is given.
      argv[0] = path.data();
      // These pointers lead into args, which stays alive until execve replaces the process.
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve(path.c_str(), argv.data(), envp.data());
      // Reached only if execve fails. Using _exit skips the exit handlers and buffers inherited
      // from the test process, which would otherwise run or be written twice.
      _exit(127);
    }
    return pid;
  }
  // Reaps the child within a bound; its exit code, or -1 for a signal or a hang.
  static int reap(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running, so the loop polls about
    // every 2 ms until it ends or the limit passes.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        // Waits without WNOHANG to collect the killed child; otherwise it would remain as a
        // zombie.
        waitpid(pid, &status, 0);
        return -1;
      }
      usleep(2000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  StandinServer server_;
  TempDir home_;
};

}  // namespace vorlane::testing
