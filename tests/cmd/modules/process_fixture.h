// A signed-in vorlane-cli against the stand-in server: the server runs on
// loopback, HOME is a throw-away directory, and objects are seeded through
// the server's own apply paths.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/standin.h"

namespace vorlane::testing {

class SignedInCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running()) << server_.error();
    token_ = server_.login();
    ASSERT_FALSE(token_.empty());
    beforeLogin();
    if (HasFatalFailure()) return;
    auto login =
        cli({"login", "--username", server_.user(), "--key", server_.key(), "--url", server_.url()},
            loginAnswers_);
    ASSERT_EQ(login.exitCode, 0) << login.out << login.err;
    server_.clearRequests();
  }

  // Runs with token_ set, before the program logs in: what the login should find.
  virtual void beforeLogin() {}

  // Runs the program with HOME in the temporary directory; PROJECT is set
  // unless project is empty.
  ProcResult cli(const std::vector<std::string>& args, const std::string& input = "",
                 const std::string& project = "") {
    std::map<std::string, std::string> env;
    if (!project.empty()) env["PROJECT"] = project;
    return cli(args, input, std::move(env));
  }

  // The same with the given environment on top; PROJECT, LOG_LEVEL and FILE are
  // never inherited.
  ProcResult cli(const std::vector<std::string>& args, const std::string& input,
                 std::map<std::string, std::string> env) {
    ProcOptions options;
    options.env = std::move(env);
    options.env["HOME"] = home_.path();
    options.unsetEnv = {"PROJECT", "LOG_LEVEL", "FILE"};
    options.input = input;
    options.cwd = home_.path();
    options.timeout = std::chrono::seconds(30);
    return RunCli(args, options);
  }

  // Expects a run that failed with exit code 255 and `message` on standard error.
  static void expectFailed(const ProcResult& r, const std::string& message) {
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }

  // Writes a file below HOME (making its directories) and returns its path.
  std::string write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(home_.file(name)).parent_path());
    WriteFileText(home_.file(name), text);
    return home_.file(name);
  }

  // Applies one object on the server, as apply would.
  void seed(const std::string& path, const nlohmann::json& body) {
    auto reply = server_.request("POST", path, body.dump(), token_);
    ASSERT_EQ(reply.status, 200) << path << ": " << reply.body;
  }

  // The requests the program sent since the last call, without logins.
  std::vector<nlohmann::json> sent() {
    std::vector<nlohmann::json> out;
    auto all = server_.requests();
    if (all.is_object() && all.contains("requests")) all = all["requests"];
    if (all.is_array())
      for (auto& r : all)
        if (r.value("path", "").find("/login") == std::string::npos) out.push_back(r);
    server_.clearRequests();
    return out;
  }

  // "METHOD path?query" of every request since the last call, counting the
  // logins apart.
  std::vector<std::string> calls(int* logins = nullptr) {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) {
      if (r["path"] == "/v1/config/login") {
        if (logins) ++*logins;
        continue;
      }
      std::string q = r["query"].get<std::string>();
      out.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>() +
                    (q.empty() ? "" : "?" + q));
    }
    server_.clearRequests();
    return out;
  }

  StandinServer server_;
  TempDir home_;
  std::string token_;
  std::string loginAnswers_;  // standard input of the login
};

}  // namespace vorlane::testing
