// vorlane-cli run as a process against a stand-in server on loopback, in a
// throw-away HOME: one plain session (CliSession) and the fixtures built on it
// (CliTest, not signed in; SignedInCli, signed in before each test).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cmd/model/account.h"
#include "tests/support/process.h"
#include "tests/support/standin.h"

namespace vorlane::testing {

class CliSession {
 public:
  struct Options {
    StandinOptions server;
    // Signs in with the server's own user when the session is made.
    bool signIn = true;
    // Set for every run, under the run's own environment.
    std::map<std::string, std::string> env;
  };
  CliSession() : CliSession(Options{}) {}
  explicit CliSession(Options options);

  // Empty when ready; otherwise what went wrong.
  std::string problem() const;

  // Runs the program with HOME in the temporary directory and the working
  // directory there unless cwd says otherwise; the sign-in variables,
  // PROJECT, LOG_LEVEL and FILE are never inherited.
  ProcResult run(const std::vector<std::string>& args, const std::string& input = "",
                 std::map<std::string, std::string> env = {}, const std::string& cwd = "");
  // `login --url <server>` and the extra arguments.
  ProcResult login(const std::vector<std::string>& extra, const std::string& input = "");
  // Signs in with the server's user and key; standard input answers the questions.
  ProcResult signIn(const std::string& input = "");

  std::string stateDir() const { return home_.path() + "/.vorlane"; }
  std::string accountsFile() const { return stateDir() + "/accounts.yaml"; }
  // Writes the accounts file.
  void seed(const model::Credential& c);
  // The accounts file as stored, its ids, and an account on this server.
  model::Credential stored();
  std::vector<std::string> storedIds();
  model::Account account(const std::string& id);
  // Creates projects on the server through its API.
  void addProjects(const std::vector<std::string>& ids);

  // Starts vorlane-cli without waiting, output discarded; the caller reaps it.
  pid_t spawn(const std::vector<std::string>& args);
  // Reaps the child within a bound; its exit code, or -1 for a signal or a hang.
  static int reap(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(20));

  StandinServer& server() { return server_; }
  const TempDir& home() const { return home_; }

 protected:
  TempDir home_;
  StandinServer server_;
  // Set for every run on top of the test's own environment.
  std::map<std::string, std::string> baseEnv_;
  bool signedIn_ = false;
  std::string signInOutput_;
};

// A server whose one user is "demo" with the key "k3y-s3cret", nobody signed
// in, colours off: for the sign-in and account tests.
inline CliSession::Options DemoServer() {
  return {
      .server = {.users = {{"demo", "k3y-s3cret"}}}, .signIn = false, .env = {{"NO_COLOR", "1"}}};
}

// A fixture with a fresh server and HOME, nobody signed in.
class CliTest : public ::testing::Test, public CliSession {
 protected:
  explicit CliTest(Options options = {.server = {}, .signIn = false})
      : CliSession(std::move(options)) {}
  void SetUp() override { ASSERT_TRUE(server_.running()) << server_.error(); }
};

// A fixture signed in before each test; objects are seeded through the
// server's own apply paths.
class SignedInCli : public CliTest {
 protected:
  void SetUp() override;

  // Runs with token_ set, before the program logs in: what the login should find.
  virtual void beforeLogin() {}

  // Runs the program; PROJECT is set unless project is empty.
  ProcResult cli(const std::vector<std::string>& args, const std::string& input = "",
                 const std::string& project = "");
  // The same with the given environment on top.
  ProcResult cli(const std::vector<std::string>& args, const std::string& input,
                 std::map<std::string, std::string> env) {
    return run(args, input, std::move(env));
  }

  // Expects a run that failed with exit code 255 and `message` on standard error.
  static void expectFailed(const ProcResult& r, const std::string& message);
  // Writes a file below HOME (making its directories) and returns its path.
  std::string write(const std::string& name, const std::string& text);
  // Applies one object on the server, as apply would.
  void seed(const std::string& path, const nlohmann::json& body);
  using CliSession::seed;
  // The requests the program sent since the last call, without logins.
  std::vector<nlohmann::json> sent();
  // "METHOD path?query" of every request since the last call, counting the
  // logins apart.
  std::vector<std::string> calls(int* logins = nullptr);

  std::string token_;
  std::string loginAnswers_;  // standard input of the login
};

}  // namespace vorlane::testing
