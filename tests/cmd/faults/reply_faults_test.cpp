// Hostile replies and ids through the real binary and the stand-in server: each reply is
// injected on the path the command reads, and the command must fail clearly or send the
// request it was asked to send.
#include <gtest/gtest.h>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

class ReplyFaultsTest : public SignedInCli {
 protected:
  ReplyFaultsTest() { loginAnswers_ = "p2\n"; }
  void beforeLogin() override {
    for (const char* id : {"p1", "p2"})
      seed(std::string("/v1/config/projects/") + id, json{{"id", id}, {"name", id}});
  }
};

std::string deeplyNested(size_t levels) {
  return "{\"result\": [" + std::string(levels, '[') + std::string(levels, ']') + "]}";
}

TEST_F(ReplyFaultsTest, UnreadableRepliesFailClearly) {
  const std::string projects = "/v1/config/projects/*";
  const std::string dbConfigs = "/v1/config/projects/p2/database/config";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string path;
    std::string body;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"deep nesting in a list",
       {"get", "projects"},
       projects,
       deeplyNested(50000),
       "invalid reply from the server (200 OK): nesting deeper than 1000 levels"},
      {"deep nesting in a kind's list",
       {"get", "db-configs"},
       dbConfigs,
       deeplyNested(50000),
       "invalid reply from the server (200 OK): nesting deeper than 1000 levels"},
      {"result is an object",
       {"get", "projects"},
       projects,
       R"({"result": {"id": "p1"}})",
       "invalid reply from the server (200 OK): member \"result\" is not a list"},
      {"result is a string",
       {"get", "db-configs"},
       dbConfigs,
       R"({"result": "p1"})",
       "invalid reply from the server (200 OK): member \"result\" is not a list"},
      {"body is an array",
       {"get", "projects"},
       projects,
       R"([{"id": "p1"}])",
       "invalid reply from the server (200 OK): not a JSON object"},
      {"body is a number",
       {"get", "db-configs"},
       dbConfigs,
       "42",
       "invalid reply from the server (200 OK): not a JSON object"},
      {"delete reply is an array",
       {"delete", "projects"},
       "/v1/config/projects/p2",
       "[]",
       "invalid reply from the server (200 OK): not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.fail({{"path", c.path}, {"status", 200}, {"body", c.body}}));
    auto r = cli(c.args);
    expectFailed(r, c.error);
    EXPECT_EQ(r.out, "");
    server_.clearRequests();
  }
}

TEST_F(ReplyFaultsTest, DotIdsNameTheirOwnPath) {
  WriteFileText(home_.file("dots.yaml"),
                "api: /v1/config/projects/{project}\nmeta:\n  project: ..\nspec:\n  id: x\n"
                "type: project\n");
  struct Case {
    std::vector<std::string> args;
    std::string call;
  };
  const Case cases[] = {
      {{"delete", "projects", "--project", "."}, "DELETE /v1/config/projects/."},
      {{"delete", "projects", "--project", ".."}, "DELETE /v1/config/projects/.."},
      {{"get", "db-configs", "--project", ".."}, "GET /v1/config/projects/../database/config"},
      {{"apply", "dots.yaml"}, "POST /v1/config/projects/.."},
  };
  for (const auto& c : cases) {
    (void)cli(c.args);
    EXPECT_EQ(calls(), std::vector<std::string>{c.call}) << c.args.back();
  }
}

}  // namespace
}  // namespace vorlane::testing
