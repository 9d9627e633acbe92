// A signed-in vorlane-cli against a fresh stand-in server, in a throw-away HOME.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/standin.h"

namespace vorlane::testing {

// Starts a server, logs the CLI in from the constructor and then runs further commands in the same
// temporary home directory. The constructor records a failed start or login instead of throwing,
// so check that problem() is empty before calling run().
class CliSession {
 public:
  CliSession() {
    if (!server_.running()) return;
    auto login = run(
        {"login", "--username", server_.user(), "--key", server_.key(), "--url", server_.url()});
    loggedIn_ = login.exitCode == 0;
    loginOutput_ = login.out + login.err;
  }

  // Empty when ready; otherwise what went wrong.
  std::string problem() const {
    if (!server_.running()) return "stand-in: " + server_.error();
    if (!loggedIn_) return "login: " + loginOutput_;
    return "";
  }

  ProcResult run(const std::vector<std::string>& args, const std::string& input = "",
                 std::map<std::string, std::string> env = {}, const std::string& cwd = "") {
    // Set after the caller's variables are taken, so a HOME passed in env is overwritten.
    env["HOME"] = home_.path();
    ProcOptions options;
    options.env = std::move(env);
    options.unsetEnv = {"PROJECT", "LOG_LEVEL"};
    options.input = input;
    // An empty cwd means the temporary home, not the directory of the test process.
    options.cwd = cwd.empty() ? home_.path() : cwd;
    options.timeout = std::chrono::milliseconds(60000);
    return RunCli(args, options);
  }

  StandinServer& server() { return server_; }
  const TempDir& home() const { return home_; }

 private:
  TempDir home_;
  StandinServer server_;
  bool loggedIn_ = false;
  std::string loginOutput_;
};

}  // namespace vorlane::testing
