// The database commands as a user runs them, against the stand-in server.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

const std::string kDb = "/v1/config/projects/p1/database";
const json kAllow = {{"rule", "allow"}};

class DatabaseProcess : public SignedInCli {
 protected:
  void SetUp() override {
    SignedInCli::SetUp();
    if (HasFatalFailure()) return;
    seed(kDb + "/mongo/config/mongo-config",
         {{"conn", "mongodb://localhost:27017"}, {"enabled", true}, {"type", "mongo"}});
    seed(kDb + "/pg/config/pg-config", {{"conn", "postgres://x"}, {"type", "postgres"}});
    seed(kDb + "/mongo/collections/users/rules", {{"isRealtimeEnabled", true}});
    seed(kDb + "/mongo/collections/posts/rules", {{"isRealtimeEnabled", false}});
    seed(kDb + "/mongo/collections/users/schema/mutate", {{"schema", "type users {}"}});
    seed(kDb + "/pg/prepared-queries/q1", {{"sql", "select 1"}, {"args", json::array()}});
    sent();
  }

  // The values of one meta key in a printed stream, in order.
  static std::vector<std::string> metaValues(const std::string& out, const std::string& key) {
    std::vector<std::string> values;
    const std::string needle = "\n  " + key + ": ";
    for (size_t at = 0; (at = out.find(needle, at)) != std::string::npos; at += needle.size())
      values.push_back(out.substr(at + needle.size(), out.find('\n', at + 1) - at - needle.size()));
    return values;
  }
};

TEST_F(DatabaseProcess, GetPrintsObjectsAndHidesInternalCollections) {
  struct Case {
    std::vector<std::string> args;
    std::string metaKey;
    std::vector<std::string> values;
    json params;
  };
  const std::vector<Case> cases = {
      {{"db-rules"}, "col", {"posts", "users"}, json::object()},
      {{"db-rule", "mongo"}, "col", {"posts", "users"}, {{"dbAlias", "mongo"}}},
      {{"db-rules", "mongo", "users"}, "col", {"users"}, {{"dbAlias", "mongo"}, {"col", "users"}}},
      {{"db-rules", "mongo", "users", "x"}, "col", {"posts", "users"}, json::object()},
      {{"db-schemas"}, "col", {"users"}, json::object()},
      {{"db-configs", "pg", "ignored"}, "id", {"pg-config"}, {{"dbAlias", "pg"}}},
      {{"db-prepared-query", "pg"}, "db", {"pg"}, {{"dbAlias", "pg"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
    std::vector<std::string> args = {"get"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = cli(args, "", "p1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(metaValues(r.out, c.metaKey), c.values) << r.out;
    EXPECT_EQ(r.out.find("_logs"), std::string::npos) << r.out;
    auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["params"], c.params);
  }
  auto r = cli({"get", "db-configs", "mongo"}, "", "p1");
  EXPECT_EQ(r.out,
            "api: /v1/config/projects/{project}/database/{dbAlias}/config/{id}\n"
            "meta:\n  dbAlias: mongo\n  id: mongo-config\n  project: p1\n"
            "spec:\n  conn: mongodb://localhost:27017\n  enabled: true\n  type: mongo\n"
            "type: db-config\n---\n");
  r = cli({"get", "db-prepared-query"}, "", "p1");
  EXPECT_EQ(r.out,
            "api: /v1/config/projects/{project}/database/{db}/prepared-queries/{id}\n"
            "meta:\n  db: pg\n  id: q1\n  project: p1\n"
            "spec:\n  args: []\n  sql: select 1\n"
            "type: db-prepared-query\n---\n");
}

TEST_F(DatabaseProcess, CompletionOffersAliasesThenChildren) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"get", "db-rules", ""}, "mongo\nmongo\n:0\n"},
      {{"delete", "db-rules", "pg", ""}, "posts\nusers\n:0\n"},
      {{"get", "db-rules", "mongo", "users", ""}, ":0\n"},
      {{"get", "db-schemas", ""}, "mongo\n:0\n"},
      {{"get", "db-configs", "mongo", ""}, "mongo\npg\n:0\n"},
      {{"delete", "db-prepared-queries", ""}, "mongo\n:0\n"},
      {{"get", "db-prepared-query", "mongo", ""}, "q1\n:0\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"__complete"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = cli(args, "", "p1");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args.size();
  }
  EXPECT_EQ(cli({"__complete", "get", "db-rules", ""}).out, ":0\n");
}

TEST_F(DatabaseProcess, DeleteThroughTheChooser) {
  // Two configs: the chooser asks; the piped answer names the second.
  auto r = cli({"delete", "db-configs"}, "2\n", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["params"], (json{{"dbAlias", "*"}}));
  EXPECT_EQ(requests[1]["method"], "DELETE");
  EXPECT_EQ(requests[1]["path"], kDb + "/pg/config/database-config");
  EXPECT_EQ(requests[1]["params"], (json{{"dbAlias", "pg"}}));
  // The last one goes without a question.
  r = cli({"delete", "db-config"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(cli({"get", "db-configs"}, "", "p1").out, "");

  // A second argument narrows the rules to one, still asked.
  sent();
  r = cli({"delete", "db-rules", "mongo", "US"}, "1\n", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["params"], (json{{"dbAlias", "mongo"}, {"col", "*"}}));
  EXPECT_EQ(requests[1]["path"], kDb + "/mongo/collections/users/rules");
  EXPECT_EQ(requests[1]["params"], (json{{"dbAlias", "mongo"}, {"col", "users"}}));

  r = cli({"delete", "db-schemas", "mongo"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["path"], kDb + "/mongo/collections/users");

  r = cli({"delete", "db-prepared-queries", "pg"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["params"], (json{{"dbAlias", "pg"}, {"id", "*"}}));
  EXPECT_EQ(requests[1]["path"], kDb + "/pg/prepared-queries/q1");
  EXPECT_EQ(requests[1]["params"], (json{{"dbAlias", "pg"}, {"id", "q1"}}));
  EXPECT_EQ(cli({"get", "db-prepared-query"}, "", "p1").out, "");
}

TEST_F(DatabaseProcess, FailuresAskAndWriteNothing) {
  const std::string wrongCount =
      "Error: incorrect number of arguments. Use -h to check usage instructions";
  struct Case {
    std::vector<std::string> args;
    std::string project, err;
  };
  const std::vector<Case> cases = {
      {{"get", "db-rules"}, "", "Error: Project not specified in flag"},
      {{"delete", "db-rules"}, "", "Error: Project not specified in flag"},
      {{"delete", "db-configs"}, "", "Error: Project not specified in flag"},
      {{"delete", "db-rules"}, "p1", wrongCount},
      {{"delete", "db-schemas", "a", "b", "c"}, "p1", wrongCount},
      {{"delete", "db-prepared-queries"}, "p1", wrongCount},
      {{"generate", "db-rule"}, "p1", wrongCount},
      {{"generate", "db-prepared-query", "a.yaml", "b.yaml"}, "p1", wrongCount},
  };
  for (const auto& c : cases) {
    auto r = cli(c.args, "p1\nx\ny\nz\n", c.project);
    EXPECT_EQ(r.exitCode, 255) << c.args[1];
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args[1] << ": " << r.err;
  }
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(std::ifstream(home_.file("a.yaml")).good());
  // Input ends before the last question: the generator fails and writes nothing.
  auto r = cli({"generate", "db-schema", "a.yaml"}, "p1\nusers\n");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_FALSE(std::ifstream(home_.file("a.yaml")).good());
}

TEST_F(DatabaseProcess, GenerateAppendsObjects) {
  // project, choice (default mongo), connection (default), alias (default).
  auto r = cli({"generate", "db-config", "db.yaml"}, "p1\n\n\n\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = cli({"generate", "db-prepared-queries", "db.yaml"}, "p1\nmongo\nq\n\na, b\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileText(home_.file("db.yaml")),
            "api: /v1/config/projects/{project}/database/{dbAlias}/config/{id}\n"
            "meta:\n  dbAlias: mongo\n  id: mongo-config\n  project: p1\n"
            "spec:\n  conn: mongodb://localhost:27017\n  enabled: true\n  isPrimary: false\n"
            "  type: mongo\ntype: db-config\n"
            "---\n"
            "api: /v1/config/projects/{project}/database/{dbAlias}/prepared-queries/{id}\n"
            "meta:\n  dbAlias: mongo\n  id: q\n  project: p1\n"
            "spec:\n  args:\n  - a\n  - \" b\"\n  rule:\n    rule: allow\n"
            "  sql: select * from users\ntype: db-prepared-query\n");
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace vorlane::testing
