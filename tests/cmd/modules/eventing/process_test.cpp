// The eventing commands as a user runs them, against the stand-in server.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

const std::string kEv = "/v1/config/projects/p1/eventing";

class EventingProcess : public SignedInCli {
 protected:
  void SetUp() override {
    SignedInCli::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // seeding would go on with no working session.
    if (HasFatalFailure()) return;
    seed(kEv + "/config/eventing-config", {{"dbAlias", "mongo"}, {"enabled", true}});
    seed(kEv + "/triggers/t1", {{"type", "DB_INSERT"}, {"url", "http://hook"}});
    seed(kEv + "/triggers/t2", {{"type", "FILE_CREATE"}, {"url", "http://hook2"}});
    seed(kEv + "/schema/order", {{"schema", "type order {}"}});
    seed(kEv + "/rules/order", {{"rule", "allow"}});
    // Drops the requests recorded so far, so that index 0 in a test is the first request of its
    // own commands.
    sent();
  }
};

TEST_F(EventingProcess, GetPrintsExactObjects) {
  // The extra arguments are accepted but have no effect: the listing goes out without parameters.
  auto r = cli({"get", "eventing-configs", "ignored", "too"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "api: /v1/config/projects/{project}/eventing/config/{id}\n"
            "meta:\n  id: eventing-config\n  project: p1\n"
            "spec:\n  dbAlias: mongo\n  enabled: true\n"
            "type: eventing-config\n---\n");
  EXPECT_EQ(sent().at(0)["params"], json::object());

  // The stand-in lists triggers with both id and name; neither reaches spec.
  r = cli({"get", "eventing-trigger", "t2"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "api: /v1/config/projects/{project}/eventing/triggers/{id}\n"
            "meta:\n  id: t2\n  project: p1\n"
            "spec:\n  type: FILE_CREATE\n  url: http://hook2\n"
            "type: eventing-trigger\n---\n");
  // For triggers the argument does count and goes to the server as the id parameter. Index 0 is
  // this request because the earlier sent() emptied the record.
  EXPECT_EQ(sent().at(0)["params"], (json{{"id", "t2"}}));

  r = cli({"get", "eventing-schemas"}, "", "p1");
  EXPECT_NE(r.out.find("type: eventing-schema\n"), std::string::npos) << r.out;
  r = cli({"get", "eventing-rules", "order"}, "", "p1");
  EXPECT_EQ(r.out,
            "api: /v1/config/projects/{project}/eventing/rules/{id}\n"
            "meta:\n  id: order\n  project: p1\n"
            "spec:\n  rule: allow\n"
            "type: eventing-rule\n---\n");
}

TEST_F(EventingProcess, CompletionOffersIdsAtEveryPosition) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The empty last argument is the word being completed. Ids already given do not shorten the
  // offer: after "t1" and "x", both triggers are listed again. A line with a colon closes the
  // output.
  const std::vector<Case> cases = {
      {{"get", "eventing-triggers", ""}, "t1\nt2\n:0\n"},
      {{"delete", "eventing-triggers", "t1", "x", ""}, "t1\nt2\n:0\n"},
      {{"get", "eventing-schemas", ""}, "order\n:0\n"},
      {{"delete", "eventing-rules", ""}, "order\n:0\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"__complete"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(cli(args, "", "p1").out, c.out) << c.args[1];
  }
  // Without a project there are no ids to offer, but the closing line is still printed.
  EXPECT_EQ(cli({"__complete", "delete", "eventing-triggers", ""}).out, ":0\n");
}

TEST_F(EventingProcess, DeleteConfigPostsEmptyAndTriggersAreChosen) {
  auto r = cli({"delete", "eventing-configs", "whatever"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto requests = sent();
  // A single request shows that the config is overwritten directly, without a listing before it.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], kEv + "/config/eventing-config");
  EXPECT_EQ(requests[0]["body"], "{}");
  // Once the stored config is an empty object, get prints nothing, not even an object without a
  // spec.
  EXPECT_EQ(cli({"get", "eventing-configs"}, "", "p1").out, "");

  // No trigger starts with "x": without a terminal nothing is picked for it.
  sent();
  // The piped "t2" is an existing id, yet it must not be taken as the choice: the command exits
  // with 255 after the listing GET, and no DELETE follows.
  r = cli({"delete", "eventing-triggers", "x"}, "t2\n", "p1");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("Error: Warning! No resource found for prefix provided, showing all"),
            std::string::npos)
      << r.err;
  requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");

  // Without a prefix every trigger is offered; the answer names one.
  r = cli({"delete", "eventing-triggers"}, "t2\n", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["params"], json::object());
  EXPECT_EQ(requests[1]["method"], "DELETE");
  EXPECT_EQ(requests[1]["path"], kEv + "/triggers/t2");
  EXPECT_EQ(requests[1]["params"], json::object());

  // Both the plural and the singular name work. Only one schema and one rule are seeded, so
  // neither command has to ask, and the empty standard input is enough.
  for (const auto& kind : {"eventing-schemas", "eventing-rule"}) {
    r = cli({"delete", kind}, "", "p1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  requests = sent();
  // Each command lists and then deletes, so the four requests alternate and the DELETEs are at 1
  // and 3.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1]["path"], kEv + "/schema/order");
  EXPECT_EQ(requests[3]["path"], kEv + "/rules/order");
}

TEST_F(EventingProcess, GenerateAndItsFailures) {
  // project, name, source Database, operation, alias, collection, url, advanced Y, 2, 100.
  auto r = cli({"generate", "eventing-trigger", "ev.yaml"},
               "p1\nt9\n1\nDB_DELETE\nmongo\nusers\nhttp://h\nY\n2\n100\n");
  // A choice can be answered by its number or by its text: "1" stands for Database here, and the
  // next run types "Custom".
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string trigger =
      "api: /v1/config/projects/{project}/eventing/triggers/{id}\n"
      "meta:\n  id: t9\n  project: p1\n"
      "spec:\n  options:\n    col: users\n    db: mongo\n  retries: 2\n  timeout: 100\n"
      "  type: DB_DELETE\n  url: http://h\n"
      "type: eventing-triggers\n";
  EXPECT_EQ(ReadFileText(home_.file("ev.yaml")), trigger);

  // A time-out that is not a number ends the generator; the file is unchanged.
  expectFailed(cli({"generate", "eventing-triggers", "ev.yaml"},
                   "p1\nt8\nCustom\nmine\nhttp://h\ny\n3\nlong\n"),
               "Error: invalid integer \"long\"");
  // Comparing with the text of the first run shows that the failed generator neither emptied the
  // file nor added to it.
  EXPECT_EQ(ReadFileText(home_.file("ev.yaml")), trigger);

  // Exactly one file name is required: none and two are both refused, and the check on a.yaml
  // below shows that the first of two is not written either.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"generate", "eventing-rule"}, {"generate", "eventing-config", "a.yaml", "b.yaml"}}) {
    expectFailed(cli(args, "p1\nx\n"),
                 "Error: incorrect number of arguments. Use -h to check usage instructions");
  }
  for (const auto& args : std::vector<std::vector<std::string>>{{"get", "eventing-configs"},
                                                                {"delete", "eventing-configs"},
                                                                {"delete", "eventing-rules"}}) {
    // Here cli gets no project, which get and delete need before they can build a path.
    expectFailed(cli(args), "Error: Project not specified in flag");
  }
  EXPECT_FALSE(std::ifstream(home_.file("a.yaml")).good());
  // The record was last emptied in SetUp, so this covers every command in the test: generate works
  // without the server, and the refused commands stop before sending a request.
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace vorlane::testing
