// A signed-in vorlane-cli against the stand-in server: the server runs on
// loopback, HOME is a throw-away directory, and objects are seeded through
// the server's own apply paths.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/process.h"
#include "tests/support/standin.h"

namespace vorlane::testing {

class SignedInCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running()) << server_.error();
    auto login = cli({"login", "--username", server_.user(), "--key", server_.key(), "--url",
                      server_.url()});
    ASSERT_EQ(login.exitCode, 0) << login.err;
    token_ = server_.login();
    ASSERT_FALSE(token_.empty());
  }

  // Runs the program with HOME in the temporary directory; PROJECT is set
  // unless project is empty.
  ProcResult cli(const std::vector<std::string>& args, const std::string& input = "",
                 const std::string& project = "") {
    ProcOptions options;
    options.env["HOME"] = home_.path();
    if (project.empty()) {
      options.unsetEnv.push_back("PROJECT");
    } else {
      options.env["PROJECT"] = project;
    }
    options.unsetEnv.push_back("LOG_LEVEL");
    options.input = input;
    options.cwd = home_.path();
    options.timeout = std::chrono::milliseconds(20000);
    return RunCli(args, options);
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

  StandinServer server_;
  TempDir home_;
  std::string token_;
};

}  // namespace vorlane::testing
