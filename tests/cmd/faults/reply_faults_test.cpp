// Hostile replies and ids through the real binary and the stand-in server: each reply is
// injected on the path the command reads, and the command must fail clearly or send the
// request it was asked to send.
#include <gtest/gtest.h>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// Injects malformed or oddly shaped replies on the exact path a command reads, then checks the
// error text and that standard output stays empty. A second test turns to the request side and
// compares the method and path the server received for ids made of dots. Two projects are seeded
// and p2 is chosen at sign-in, which is why the expected paths contain p2 where a command names no
// project.
class ReplyFaultsTest : public SignedInCli {
 protected:
  ReplyFaultsTest() { loginAnswers_ = "p2\n"; }
  void beforeLogin() override {
    for (const char* id : {"p1", "p2"})
      seed(std::string("/v1/config/projects/") + id, json{{"id", id}, {"name", id}});
  }
};

// The brackets balance, so the text is valid JSON and depth is the only thing to refuse. The outer
// object and list add two levels: 50,000 gives 50,002.
std::string deeplyNested(size_t levels) {
  return "{\"result\": [" + std::string(levels, '[') + std::string(levels, ']') + "]}";
}

// A list whose good items come first and whose text then breaks off: what was printed of the
// good ones must not reach standard output.
std::string brokenOff(size_t items, const std::string& key) {
  std::string body = "{\"result\": [";
  // Each item is a little over 1,000 bytes, so 3 items make about 3 KB and 3,000 about 3 MB, the
  // size used to go past what is held in memory.
  for (size_t i = 0; i < items; ++i)
    body += "{\"" + key + "\": \"x" + std::to_string(i) + "\", \"pad\": \"" +
            std::string(1000, 'p') + "\"},";
  // Stops right after a key's colon, where a value must follow. Appending "7}]}" therefore
  // completes the document, with a number where a string belongs; the bad item case uses this.
  return body + "{\"" + key + "\": ";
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
      {"a list that breaks off after a few items",
       {"get", "projects"},
       projects,
       brokenOff(3, "id"),
       "invalid reply from the server (200 OK): not JSON: parse error"},
      {"a list that breaks off after more than is held in memory",
       {"get", "projects"},
       projects,
       brokenOff(3000, "id"),
       "invalid reply from the server (200 OK): not JSON: parse error"},
      {"a kind's list that breaks off after more than is held in memory",
       {"get", "db-configs"},
       dbConfigs,
       brokenOff(3000, "dbAlias"),
       "invalid reply from the server (200 OK): not JSON: parse error"},
      {"a bad item after good ones",
       {"get", "db-configs", "-o", "json"},
       dbConfigs,
       brokenOff(3000, "dbAlias") + "7}]}",
       "invalid database config in the server's reply: \"dbAlias\" is not a string"},
      {"delete reply is an array",
       {"delete", "projects"},
       "/v1/config/projects/p2",
       "[]",
       "invalid reply from the server (200 OK): not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The status is 200, so the failure has to come from reading the body and not from the HTTP
    // status.
    ASSERT_TRUE(server_.fail({{"path", c.path}, {"status", 200}, {"body", c.body}}));
    auto r = cli(c.args);
    expectFailed(r, c.error);
    // In the cases with good items ahead of the fault, this shows that none of them was printed
    // before the whole list had been read.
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
  // Dot segments must reach the server as typed. A client that normalised the path would turn
  // /v1/config/projects/../database/config into /v1/config/database/config, which is a different
  // resource.
  const Case cases[] = {
      {{"delete", "projects", "--project", "."}, "DELETE /v1/config/projects/."},
      {{"delete", "projects", "--project", ".."}, "DELETE /v1/config/projects/.."},
      {{"get", "db-configs", "--project", ".."}, "GET /v1/config/projects/../database/config"},
      {{"apply", "dots.yaml"}, "POST /v1/config/projects/.."},
  };
  for (const auto& c : cases) {
    (void)cli(c.args);
    // Comparing the whole list also proves that exactly one request was sent besides the sign-in.
    // The command's own result is ignored, since only the request matters.
    EXPECT_EQ(calls(), std::vector<std::string>{c.call}) << c.args.back();
  }
}

}  // namespace
}  // namespace vorlane::testing
