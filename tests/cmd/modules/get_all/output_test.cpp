// get <kind> -o yaml|json|name against a project holding every kind: the
// JSON is the YAML stream's objects, the names their ids.
#include <gtest/gtest.h>

#include <sstream>

#include "cmd/modules/areas.h"
#include "cmd/root.h"
#include "cmd/utils/spec_file.h"
#include "lib/yaml/yaml.h"
#include "tests/cmd/modules/get_all/load_project.h"
#include "tests/support/cli_session.h"
#include "tests/support/fake_transport.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// Compares the output forms of the get commands with one another, on a project holding two of each
// repeatable kind. The kinds are read from the command tree, so a newly added subcommand is tested
// without an edit here; "all" is left out because it writes files. Plain output is the reference:
// the YAML, JSON and name forms are checked against it, and it is itself checked against a listing
// built in-process from the server's raw reply. Each test gets a fresh session and its own loaded
// server from the fixture.
std::vector<std::string> listedKinds() {
  auto root = cmd::GetRootCommand();
  std::vector<std::string> out;
  for (const auto& c : root->FindChild("get")->Children())
    if (c->Name() != "all") out.push_back(c->Name());
  return out;
}

// The final newline does not produce an extra entry, but an empty line in the middle is kept, so
// an object printed without a name can be noticed.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class GetOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(session_.problem(), "");
    loadProject(session_.server(), 2);
    // An integer beyond a double's exact range must come out as it went in.
    auto token = session_.server().login();
    // Doubles are exact only up to 2^53, which is 9007199254740992. Passing through one would turn
    // 12345678901234567 into 12345678901234568.
    auto reply = session_.server().request(
        "POST", "/v1/config/projects/p1/eventing/triggers/big",
        json{{"type", "DB_INSERT"}, {"url", "http://h"}, {"retries", 12345678901234567LL}}.dump(),
        token);
    ASSERT_EQ(reply.status, 200) << reply.body;
  }
  // Further arguments follow the project flag, so positional ones such as "db1" are also parsed
  // after flags.
  ProcResult get(const std::string& kind, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"get", kind, "--project", "p1"};
    args.insert(args.end(), more.begin(), more.end());
    return session_.run(args);
  }
  CliSession session_;
};

TEST_F(GetOutput, JsonIsTheYamlStreamsObjectsForEveryKind) {
  auto kinds = listedKinds();
  // Guards against a command tree that lists too little, which would let the loop pass with hardly
  // anything compared.
  ASSERT_GT(kinds.size(), 15u);
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind);
    auto plain = get(kind);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    auto yaml = get(kind, {"-o", "yaml"});
    EXPECT_EQ(yaml.out, plain.out);
    auto docs = yaml::ParseAll(plain.out);
    ASSERT_TRUE(docs.has_value()) << plain.out;
    json objects = json::array();
    // Printed objects end with a "---" line, so the last one can open an empty document that
    // parses as null; it is not an object and is dropped.
    for (auto& d : *docs)
      if (!d.is_null()) objects.push_back(d);
    EXPECT_FALSE(objects.empty());

    // Uses the long flag with an equals sign, so both spellings of the option are exercised.
    auto asJson = get(kind, {"--output=json"});
    ASSERT_EQ(asJson.exitCode, 0) << asJson.err;
    // With exceptions turned off, bad JSON gives a discarded value, which is not an array, so the
    // next assertion fails and shows the output.
    auto parsed = json::parse(asJson.out, nullptr, false);
    ASSERT_TRUE(parsed.is_array()) << asJson.out;
    // Compares values: the order of objects counts, the order of keys within them does not.
    EXPECT_EQ(parsed, objects);

    auto names = get(kind, {"-o", "name"});
    ASSERT_EQ(names.exitCode, 0) << names.err;
    auto lines = linesOf(names.out);
    ASSERT_EQ(lines.size(), objects.size()) << names.out;
    for (const auto& line : lines) EXPECT_FALSE(line.empty()) << names.out;
  }
  // Searches the raw text because the comparison above would still hold if both forms had rounded
  // the number in the same way.
  EXPECT_NE(get("eventing-triggers", {"-o", "json"}).out.find("\"retries\":12345678901234567"),
            std::string::npos);
}

// The command prints each object as it is decoded; the list a fetcher returns (every item
// decoded first, then the objects built) must print the same, byte for byte.
TEST_F(GetOutput, StreamedListingIsTheCollectedOneForEveryKind) {
  const std::string token = session_.server().login();
  size_t compared = 0;
  for (const modules::Kind* kind : modules::AllKinds()) {
    // A kind with no get command name has no streamed output to compare.
    if (kind->get.name.empty()) continue;
    SCOPED_TRACE(kind->get.name);
    // A kind without a separate list path is listed at its api path, and the project is filled
    // into either.
    const std::string& listPath =
        kind->fetch.listPath.empty() ? kind->fetch.api : kind->fetch.listPath;
    const std::string path = modules::FillPath(listPath, {{"project", "p1"}});
    auto reply = session_.server().request("GET", path, "", token);
    ASSERT_EQ(reply.status, 200) << path << ": " << reply.body;
    std::string collected;
    {
      // The fake transport lives only in this block, so it is gone before the real command runs.
      // It replays the body the server just sent, so both listings start from the same data.
      ScopedTransport t;
      t->Reply("GET", path, json::parse(reply.body));
      auto objects = modules::FetchKind(*kind, "p1", kind->get.type, {});
      ASSERT_TRUE(objects.has_value()) << objects.error().message;
      collected = utils::SpecObjectsToStream(*objects);
    }
    auto streamed = get(kind->get.name);
    ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
    EXPECT_FALSE(streamed.out.empty());
    EXPECT_EQ(streamed.out, collected);
    ++compared;
  }
  // Shows that the skip above did not leave out most kinds.
  EXPECT_GT(compared, 15u);
}

TEST_F(GetOutput, NamesAreTheIdsTheArgumentsTake) {
  // Kinds that need two parts to identify an object print both: "db1/col1" is the alias and the
  // collection, "svc0/v2" the service and its version.
  struct Case {
    std::string kind;
    std::vector<std::string> args;
    std::string names;
  } cases[] = {
      {"projects", {}, "p1\n"},
      {"db-rules", {"db1"}, "db1/col1\n"},
      {"db-configs", {"db0"}, "db0\n"},
      {"auth-providers", {}, "id0\nid1\n"},
      {"services", {"svc0"}, "svc0/v1\nsvc0/v2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto more = c.args;
    more.insert(more.end(), {"-o", "name"});
    auto r = get(c.kind, more);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.names);
  }
}

TEST_F(GetOutput, AnUnknownFormatIsRefusedBeforeAnyRequest) {
  // Drops the requests made by the fixture, so an empty record after the three runs means that the
  // format was rejected before the server was contacted.
  ASSERT_TRUE(session_.server().clearRequests());
  for (const char* kind : {"db-rules", "projects", "ingress-routes"}) {
    auto r = get(kind, {"-o", "xml"});
    EXPECT_EQ(r.exitCode, 255) << kind;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("invalid output format \"xml\": use yaml, json, name"), std::string::npos)
        << r.err;
  }
  auto sent = session_.server().requests();
  EXPECT_TRUE(sent.empty()) << sent.dump();
  // get all writes files and has no output forms.
  auto all = session_.run({"get", "all", "dir", "--project", "p1", "-o", "json"});
  EXPECT_EQ(all.exitCode, 255);
  EXPECT_NE(all.err.find("unknown flag"), std::string::npos) << all.err;
}

}  // namespace
}  // namespace vorlane::testing
