// The auth-provider commands against the stand-in server.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

const std::string kP = "/v1/config/projects/p1/user-management/provider";

class AuthProcess : public SignedInCli {};

TEST_F(AuthProcess, GetCompleteDeleteGenerate) {
  seed(kP + "/email", {{"enabled", true}, {"secret", ""}});
  seed(kP + "/google", {{"enabled", false}, {"secret", "s"}});
  sent();

  auto r = cli({"get", "auth-provider", "google"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "api: /v1/config/projects/{project}/user-management/provider/{id}\n"
            "meta:\n  id: google\n  project: p1\n"
            "spec:\n  enabled: false\n  secret: s\n"
            "type: auth-provider\n---\n");
  for (const auto& group : {"get", "delete"}) {
    auto c = cli({"__complete", group, "auth-providers", ""}, "", "p1");
    EXPECT_EQ(c.out, "email\ngoogle\n:0\n") << group;
  }
  sent();

  r = cli({"delete", "auth-providers", "EM"}, "\n", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["params"], (json{{"id", "*"}}));
  EXPECT_EQ(requests[1]["method"], "DELETE");
  EXPECT_EQ(requests[1]["path"], kP + "/email");
  EXPECT_EQ(requests[1]["params"], (json{{"id", "email"}}));
  EXPECT_EQ(cli({"__complete", "get", "auth-providers", ""}, "", "p1").out, "google\n:0\n");

  r = cli({"generate", "auth-providers", "ap.yaml"}, "p1\nemail\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileText(home_.file("ap.yaml")),
            "api: /v1/config/projects/{project}/user-management/provider/{id}\n"
            "meta:\n  id: email\n  project: p1\n"
            "spec:\n  enabled: true\n  secret: \"\"\n"
            "type: auth-providers\n");
  expectFailed(cli({"generate", "auth-provider"}),
               "Error: incorrect number of arguments. Use -h to check usage instructions");
  expectFailed(cli({"delete", "auth-provider"}), "Error: Project not specified in flag");
}

}  // namespace
}  // namespace vorlane::testing
