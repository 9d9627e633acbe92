// A stand-in server and a throw-away HOME whose selected account signs in to it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cmd/utils/credentials.h"
#include "cmd/utils/log.h"
#include "tests/support/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/standin.h"

namespace vorlane::testing {

class SignedInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running()) << server_.error();
    useServer(server_.url());
    utils::SetLogSink(utils::Sink::Stderr);
  }
  void TearDown() override { utils::SetLogLevel("info"); }
  void useServer(const std::string& url) {
    ASSERT_TRUE(
        utils::GenerateAccountsFile({{{"t", server_.user(), server_.key(), url, ""}}, "t"}));
  }
  // The requests the server saw apart from the logins.
  std::vector<nlohmann::json> apiRequests() {
    std::vector<nlohmann::json> out;
    for (auto& r : server_.requests())
      if (r["path"] != "/v1/config/login") out.push_back(r);
    return out;
  }

  StandinServer server_;
  TempDir home_;
  ScopedEnv homeEnv_{"HOME", home_.path()};
};

}  // namespace vorlane::testing
