// The runner commands as a user runs them: the real binary against the stand-in server.
#include <gtest/gtest.h>

#include <filesystem>

#include "cmd/utils/spec_file.h"
#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

json entry(json segments, json value) {
  return {{"segments", std::move(segments)}, {"value", std::move(value)}};
}

// Two services (one with two versions), two route sets, two roles, two secrets.
json runnerState() {
  // Resources are grouped by type and keyed by project and ids joined with slashes, such as
  // p1/greeter/v1. The same names are repeated in segments, so a new entry has to agree in both
  // places.
  json r = json::object();
  r["service"]["p1/greeter/v1"] =
      entry({{"project", "p1"}, {"serviceId", "greeter"}, {"version", "v1"}}, {{"x", 1}});
  r["service"]["p1/greeter/v2"] =
      entry({{"project", "p1"}, {"serviceId", "greeter"}, {"version", "v2"}}, {{"x", 2}});
  r["service"]["p1/auth/v1"] =
      entry({{"project", "p1"}, {"serviceId", "auth"}, {"version", "v1"}}, {{"x", 3}});
  // Belongs to another project. The tests ask for p1 and expect no service called other, so this
  // entry would show up if the project in the path were ignored.
  r["service"]["p2/other/v1"] =
      entry({{"project", "p2"}, {"serviceId", "other"}, {"version", "v1"}}, {{"x", 4}});
  r["service-route"]["p1/web"] =
      entry({{"project", "p1"}, {"id", "web"}}, {{"routes", {{{"k", 1}}, {{"k", 2}}}}});
  r["service-route"]["p1/api"] =
      entry({{"project", "p1"}, {"id", "api"}}, {{"routes", {{{"k", 3}}}}});
  r["service-role"]["p1/greeter/reader"] =
      entry({{"project", "p1"}, {"serviceId", "greeter"}, {"roleId", "reader"}},
            {{"type", "Project"}, {"rules", json::array()}});
  r["service-role"]["p1/auth/admin"] =
      entry({{"project", "p1"}, {"serviceId", "auth"}, {"roleId", "admin"}},
            {{"type", "Cluster"}, {"rules", json::array()}});
  r["secret"]["p1/db"] = entry({{"project", "p1"}, {"id", "db"}}, {{"type", "env"}});
  r["secret"]["p1/tls"] = entry({{"project", "p1"}, {"id", "tls"}}, {{"type", "file"}});
  return {{"resources", r}};
}

// Gives each test a session of its own with the state above loaded. The tests drive the program
// through session_.run and then look at its output, its exit code or the requests the server
// recorded.
class RunnerCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a session that did not start
    // is reported once, here, with its reason.
    ASSERT_EQ(session_.problem(), "");
    ASSERT_TRUE(session_.server().setState(runnerState()));
    // Cleared last, so that the tests count only the requests they cause themselves.
    ASSERT_TRUE(session_.server().clearRequests());
  }
  // The queries of the GET requests the server saw under the path.
  std::vector<json> queriesOf(const std::string& path) {
    // Holds one element per matching request, with an empty object for a request without a query.
    // Comparing it with a list of one therefore also checks that the path was asked exactly once.
    std::vector<json> out;
    for (const auto& r : session_.server().requests())
      if (r["method"] == "GET" && r["path"] == path) out.push_back(r["params"]);
    return out;
  }
  CliSession session_;
};

struct GetCase {
  std::vector<std::string> args;
  std::string listPath;
  json query;
  std::vector<std::string> metaValues;  // "<key>=<value>" per printed object, in order
};

TEST_F(RunnerCommands, GetSendsTheQueryAndPrintsTheObjects) {
  // The query keys are spelled serviceID and roleID for service roles, but the printed meta uses
  // serviceId and roleId; the two spellings must not be evened out. Three arguments to services
  // exceed its two levels, so the filter is dropped and the full list comes back, while
  // service-routes simply ignores its second argument.
  std::vector<GetCase> cases = {
      {{"services"},
       "/v1/runner/p1/services",
       json::object(),
       {"serviceId=auth", "serviceId=greeter", "serviceId=greeter"}},
      {{"services", "greeter"},
       "/v1/runner/p1/services",
       {{"serviceId", "greeter"}},
       {"serviceId=greeter", "serviceId=greeter"}},
      {{"services", "greeter", "v2"},
       "/v1/runner/p1/services",
       {{"serviceId", "greeter"}, {"version", "v2"}},
       {"version=v2"}},
      {{"services", "a", "b", "c"},
       "/v1/runner/p1/services",
       json::object(),
       {"serviceId=auth", "serviceId=greeter", "serviceId=greeter"}},
      {{"service-routes", "web", "ignored"},
       "/v1/runner/p1/service-routes",
       {{"id", "web"}},
       {"id=web"}},
      {{"service-role", "auth"},
       "/v1/runner/p1/service-roles",
       {{"serviceID", "auth"}},
       {"roleId=admin"}},
      {{"service-role", "greeter", "reader"},
       "/v1/runner/p1/service-roles",
       {{"serviceID", "greeter"}, {"roleID", "reader"}},
       {"roleId=reader"}},
      {{"secrets", "tls"}, "/v1/runner/p1/secrets", {{"id", "tls"}}, {"id=tls"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " with " + std::to_string(c.args.size() - 1) + " arguments");
    ASSERT_TRUE(session_.server().clearRequests());
    std::vector<std::string> args = {"get"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--project", "p1"});
    auto got = session_.run(args);
    ASSERT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(queriesOf(c.listPath), std::vector<json>{c.query});
    std::vector<std::string> printed;
    for (const auto& piece : utils::makeSpecString(got.out)) {
      // Splitting the output can leave scraps around the separators. A piece this short cannot
      // hold an object, so it is passed over and not parsed.
      if (piece.size() <= 5) continue;
      model::SpecObject o;
      ASSERT_TRUE(utils::UnmarshalYAML(piece, &o));
      EXPECT_EQ(o.Meta.at("project"), "p1");
      // The key to compare comes from the first expected value: "version=v2" gives version, which
      // is then read from each printed object. One row can therefore check only one key. An object
      // without that key adds "version=" and fails the comparison below.
      auto key = c.metaValues.empty() ? "" : c.metaValues[0].substr(0, c.metaValues[0].find('='));
      printed.push_back(key + "=" + o.Meta[key]);
    }
    EXPECT_EQ(printed, c.metaValues);
  }
}

// Compares the whole output as text, so the order of the keys, the indentation and the separator
// after the last object are all fixed here.
TEST_F(RunnerCommands, ServiceRoutesPrintExactly) {
  auto got = session_.run({"get", "service-routes", "--project", "p1"});
  ASSERT_EQ(got.exitCode, 0) << got.err;
  // The server lists api before web (its own order); the stand-in adds project and
  // version to every route, which the client drops.
  EXPECT_EQ(got.out,
            "api: /v1/runner/{project}/service-routes/{id}\n"
            "meta:\n  id: api\n  project: p1\n"
            "spec:\n  routes:\n  - k: 3\n"
            "type: service-route\n---\n"
            "api: /v1/runner/{project}/service-routes/{id}\n"
            "meta:\n  id: web\n  project: p1\n"
            "spec:\n  routes:\n  - k: 1\n  - k: 2\n"
            "type: service-route\n---\n");
}

TEST_F(RunnerCommands, CompletionOffersMetaValues) {
  struct Case {
    std::vector<std::string> typed;
    std::vector<std::string> offered;
  };
  // As with get, the position decides which key is offered, but earlier words do not filter: after
  // greeter come the versions of auth and greeter together, v1, v1, v2. services has nothing to
  // offer at a third position, while service-routes offers its ids at any of the tried positions.
  std::vector<Case> cases = {
      {{"services"}, {"auth", "greeter", "greeter"}},
      {{"services", "greeter"}, {"v1", "v1", "v2"}},
      {{"services", "a", "b"}, {}},
      {{"service-role"}, {"auth", "greeter"}},
      {{"service-role", "x"}, {"admin", "reader"}},
      {{"service-routes", "x", "y"}, {"api", "web"}},
      {{"secrets"}, {"db", "tls"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"__complete", "get"};
    args.insert(args.end(), c.typed.begin(), c.typed.end());
    // The last word is the one being completed. Leaving it empty asks for the position after the
    // words already typed.
    args.push_back("");
    auto got = session_.run(args, "", {{"PROJECT", "p1"}});
    ASSERT_EQ(got.exitCode, 0) << got.err;
    // The values come one to a line, followed by the closing line :0, which is printed even when
    // there are no values.
    std::string want;
    for (const auto& v : c.offered) want += v + "\n";
    EXPECT_EQ(got.out, want + ":0\n") << c.typed[0] << " " << c.typed.size();
  }
  // --project typed before the word counts as well.
  auto flagged = session_.run({"__complete", "get", "service-role", "--project", "p1", "x", ""});
  // The flag and its value are not counted as arguments: only x is, so the second position is
  // completed and the role ids are offered.
  EXPECT_EQ(flagged.out, "admin\nreader\n:0\n");
  // Without a project nothing is offered and nothing is asked of the server.
  ASSERT_TRUE(session_.server().clearRequests());
  // Neither the flag nor the PROJECT variable is passed in this run. The requests had to be
  // cleared first because the secrets row above already asked for the same path.
  auto none = session_.run({"__complete", "get", "secrets", ""});
  EXPECT_EQ(none.out, ":0\n");
  EXPECT_TRUE(queriesOf("/v1/runner/p1/secrets").empty());
}

TEST_F(RunnerCommands, FailuresAreReportedWithoutCrashOrOutput) {
  auto noProject = session_.run({"get", "services"});
  EXPECT_EQ(noProject.exitCode, 255);
  EXPECT_NE(noProject.err.find("Error: Project not specified in flag"), std::string::npos)
      << noProject.err;

  ASSERT_TRUE(session_.server().fail({{"path", "/v1/runner/p1/service-routes"},
                                      {"status", 200},
                                      {"body", R"({"result": [{"id": "a"}, 7]})"}}));
  // The status is 200 and the first item has an id, yet the 7 after it fails the command. Standard
  // output must stay empty, so nothing may be printed until the whole reply has been converted.
  auto malformed = session_.run({"get", "service-routes", "--project", "p1"});
  EXPECT_EQ(malformed.exitCode, 255);
  EXPECT_EQ(malformed.out, "");
  EXPECT_NE(malformed.err.find("invalid service route"), std::string::npos) << malformed.err;

  ASSERT_TRUE(session_.server().fail({{"path", "/v1/runner/p1/services"}, {"status", 500}}));
  auto serverDown = session_.run({"get", "services", "--project", "p1"});
  EXPECT_EQ(serverDown.exitCode, 255);
  EXPECT_EQ(serverDown.out, "");
}

TEST_F(RunnerCommands, GenerateAppendsOnlyWhatTheGeneratorBuilt) {
  const std::string file = session_.home().file("runner.yaml");
  // The rows cover no file and two files; exactly one is accepted. They are refused before a
  // question is asked, so no input is supplied.
  for (auto args : std::vector<std::vector<std::string>>{{"generate", "service"},
                                                         {"generate", "service-route", "a", "b"},
                                                         {"generate", "service-roles"}}) {
    auto got = session_.run(args);
    EXPECT_EQ(got.exitCode, 255);
    EXPECT_NE(got.err.find("incorrect number of arguments. Use -h to check usage instructions"),
              std::string::npos)
        << got.err;
  }
  // A role whose API groups end in a comma fails and leaves no file behind.
  auto failed = session_.run({"generate", "service-role", file, "--project", "p1"},
                             "reader\ngreeter\nProject\napps,\n");
  // The answers end in "apps,": the comma leaves an empty last group, which the generator refuses.
  EXPECT_EQ(failed.exitCode, 255);
  EXPECT_NE(failed.err.find("Last element of APIGroups not Specified"), std::string::npos);
  // Also matters for the count below: the same path is used again, and the two objects read back
  // must come from the two runs that succeed.
  EXPECT_FALSE(std::filesystem::exists(file));

  // The service generator asks for the project even with --project given.
  auto service = session_.run({"generate", "services", file, "--project", "ignored"},
                              "p1\ngreeter\n\n\n\n\n\n");
  // The input starts with p1 and greeter, and the blank lines after them accept the defaults,
  // among them version v1 and maxReplicas 100. The project in meta must be the answer p1, not the
  // flag's value.
  ASSERT_EQ(service.exitCode, 0) << service.err;
  auto role = session_.run({"generate", "service-role", file, "--project", "p1"},
                           "reader\ngreeter\nCluster\napps\nget\npods\nNO\n");
  // Unlike the service, the role takes its project from the flag, so its answers begin with the
  // role id.
  ASSERT_EQ(role.exitCode, 0) << role.err;
  auto objects = utils::ReadSpecObjectsFromFile(file);
  ASSERT_TRUE(objects);
  // The service comes first and the role second because each run appends to the file. The size is
  // asserted before the indexing that follows.
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ((*objects)[0].Meta, (std::map<std::string, std::string>{
                                    {"id", "greeter"}, {"project", "p1"}, {"version", "v1"}}));
  EXPECT_EQ((*objects)[0].Spec["tasks"][0]["docker"]["image"], "");
  EXPECT_EQ((*objects)[0].Spec["autoScale"]["maxReplicas"], 100);
  EXPECT_EQ((*objects)[1].Meta.at("serviceId"), "greeter");
  EXPECT_EQ((*objects)[1].Spec["type"], "Cluster");
}

}  // namespace
}  // namespace vorlane::testing
