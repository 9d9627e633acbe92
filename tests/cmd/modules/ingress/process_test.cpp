#include <fstream>

// The ingress commands as a user runs them, against the stand-in server.
#include <gtest/gtest.h>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

const std::string kP = "/v1/config/projects/p1/routing/ingress";

class IngressProcess : public SignedInCli {
 protected:
  void SetUp() override {
    SignedInCli::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the server is used.
    if (HasFatalFailure()) return;
    // The routes differ in each property that a filter tests: r1 has no hosts and the service name
    // of greeter in p1, r2 has one host and a plain target host.
    seed(kP + "/r1", {{"source", {{"hosts", json::array()}, {"url", "/v1/items"}}},
                      {"targets", json::array({{{"host", "greeter.p1.svc.cluster.local"}}})}});
    seed(kP + "/r2", {{"source", {{"hosts", json::array({"x.com"})}, {"url", "/home"}}},
                      {"targets", json::array({{{"host", "cache"}}})}});
    // Discards the requests recorded so far, so that the tests can count from zero.
    sent();
  }
};

// The id and project show up under meta, not in the spec, and each printed object ends with a
// "---" line.
const std::string kR1 =
    "api: /v1/config/projects/{project}/routing/ingress/{id}\n"
    "meta:\n  id: r1\n  project: p1\n"
    "spec:\n  source:\n    hosts: []\n    url: /v1/items\n"
    "  targets:\n  - host: greeter.p1.svc.cluster.local\n"
    "type: ingress-route\n---\n";

TEST_F(IngressProcess, GetRoutesWithArgumentsAndFilters) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> ids;  // routes printed, in order
  };
  // Filters are joined by "and", whether split by a comma or given in repeated flags. With
  // url=/v1,request-host=y.com, r1 passes because its empty host list accepts any host, while r2
  // fails on its url /home. A malformed or unknown filter hides all routes but is no error: the
  // exit code stays 0.
  const std::vector<Case> cases = {
      {"all", {}, {"r1", "r2"}},
      {"by id", {"r2", "ignored"}, {"r2"}},
      {"service", {"--filter", "service=greeter"}, {"r1"}},
      {"target-host", {"--filter", "target-host=cache"}, {"r2"}},
      {"request-host, empty hosts match", {"--filter", "request-host=x.com"}, {"r1", "r2"}},
      {"two filters in one flag", {"--filter", "url=/v1,request-host=y.com"}, {"r1"}},
      {"repeated flag", {"--filter", "url=/", "--filter", "target-host=nobody"}, {}},
      {"malformed filter hides all", {"--filter", "url"}, {}},
      {"unknown key hides all", {"--filter", "colour=red"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"get", "ingress-routes"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = cli(args, "", "p1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> ids;
    // Collects the ids from the YAML text. The searched text is 6 characters long, so for "  id:
    // r1" the id starts at at + 6 and runs to the line end; the loop's own at += 6 steps past the
    // match so that it isn't found again.
    for (size_t at = 0; (at = r.out.find("  id: ", at)) != std::string::npos; at += 6)
      ids.push_back(r.out.substr(at + 6, r.out.find('\n', at) - at - 6));
    EXPECT_EQ(ids, c.ids) << r.out;
  }
  auto r = cli({"get", "ingress-route", "r1"}, "", "p1");
  EXPECT_EQ(r.out, kR1);
  auto requests = sent();
  ASSERT_FALSE(requests.empty());
  // The id argument travels as a query parameter. Only the last request matters, as the table's
  // runs are in the record too.
  EXPECT_EQ(requests.back()["params"], (json{{"id", "r1"}}));
}

TEST_F(IngressProcess, CompletionOffersRouteIds) {
  for (const auto& group : {"get", "delete"}) {
    auto r = cli({"__complete", group, "ingress-routes", ""}, "", "p1");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "r1\nr2\n:0\n") << group;
  }
  // Without a project there are no ids to offer, so only the closing directive line is printed.
  auto none = cli({"__complete", "get", "ingress-routes", ""});
  EXPECT_EQ(none.out, ":0\n");
  // The global configuration is a single object, so route ids must not be offered for it.
  auto global = cli({"__complete", "delete", "ingress-global", ""}, "", "p1");
  EXPECT_EQ(global.out.find("r1"), std::string::npos);
}

TEST_F(IngressProcess, DeleteRouteThroughTheChooser) {
  // A prefix matching one route still asks; the piped answer picks it.
  auto r = cli({"delete", "ingress-routes", "R2"}, "1\n", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The typed R2 matches r2 whatever the case, and r1 must not appear among the choices.
  EXPECT_EQ(r.out.find("r1"), std::string::npos);
  auto requests = sent();
  // One request lists the routes and one deletes the chosen one.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[1]["method"], "DELETE");
  EXPECT_EQ(requests[1]["path"], kP + "/r2");
  // The last route goes without a question.
  r = cli({"delete", "ingress-route"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(cli({"get", "ingress-routes"}, "", "p1").out, "");
}

TEST_F(IngressProcess, DeleteGlobalPostsAnEmptyObject) {
  seed(kP + "/global", {{"headers", json::array({{{"key", "a"}, {"op", "set"}, {"value", "b"}}})}});
  sent();
  auto r = cli({"delete", "ingress-global", "extra", "args"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  auto requests = sent();
  // Deleting takes a single request: an empty object is posted over the stored one, with no
  // look-up first and the extra arguments ignored.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], kP + "/global");
  EXPECT_EQ(requests[0]["body"], "{}");
}

TEST_F(IngressProcess, FailuresWithoutProjectOrWithWrongArguments) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"get", "ingress-routes"},
                                                                {"get", "ingress-global"},
                                                                {"delete", "ingress-routes"},
                                                                {"delete", "ingress-global"}}) {
    expectFailed(cli(args), "Error: Project not specified in flag");
  }
  // The missing project is noticed before anything is sent to the server.
  EXPECT_TRUE(sent().empty());
  for (const auto& kind : {"ingress-route", "ingress-global"}) {
    // The command needs exactly one file name, so none and two are both refused.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"generate", kind}, {"generate", kind, "a.yaml", "b.yaml"}}) {
      expectFailed(cli(args, "p1\n"),
                   "Error: Incorrect number of arguments. Use -h to check usage instructions");
    }
  }
  // A refused command must not leave a file behind.
  EXPECT_FALSE(std::ifstream(home_.file("a.yaml")).good());
}

TEST_F(IngressProcess, GenerateAppendsOrLeavesTheFileAlone) {
  // project, hosts, methods, url (default), rewrite, type, then one target.
  const std::string route = "p1\na.com\nGET,POST\n\n/\n2\nsvc\n\n2\n100\nN\n";
  auto r = cli({"generate", "ingress-route", "routes.yaml"}, route);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string text = ReadFileText(home_.file("routes.yaml"));
  EXPECT_NE(text.find("type: ingress-routes"), std::string::npos) << text;
  EXPECT_NE(text.find("schema: HTTPS"), std::string::npos) << text;
  // The quotes keep the port a string; without them YAML would read a number.
  EXPECT_NE(text.find("port: \"8080\""), std::string::npos) << text;
  EXPECT_NE(text.find("type: exact"), std::string::npos) << text;

  // The weights 50 and 60 add up to 110, so the generator fails after the last answer, and the
  // file written above must keep its exact text.
  const std::string badWeights = "p1\na.com\n\n\n\n\nsvc\n\n\n50\ny\nsvc2\n\n\n60\nn\n";
  expectFailed(cli({"generate", "ingress-routes", "routes.yaml"}, badWeights),
               "Error: sum of weights of all targets should be 100");
  EXPECT_EQ(ReadFileText(home_.file("routes.yaml")), text);

  // Three empty lines take Foo, Bar and the first operation, set. The last answer shows that a
  // select question also accepts the option's text.
  r = cli({"generate", "ingress-global", "global.yaml"}, "p1\n\n\n\nX\nZ\ndel\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileText(home_.file("global.yaml")),
            "api: /v1/config/projects/{project}/routing/ingress/global\n"
            "meta:\n  project: p1\n"
            "spec:\n  headers:\n  - key: Foo\n    op: set\n    value: Bar\n"
            "  resHeaders:\n  - key: X\n    op: del\n    value: Z\n"
            "type: ingress-global\n");
}

}  // namespace
}  // namespace vorlane::testing
