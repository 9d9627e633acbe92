// Every resource kind as a user runs it, against the stand-in server. The
// rows hold what is each kind's own (its objects as printed, the parameters
// it sends, what it completes, where it deletes, what it generates); what the
// kinds share is asked of every row of AllKinds() once.
#include <gtest/gtest.h>

#include <fstream>

#include "cmd/modules/areas.h"
#include "tests/support/cli_session.h"

// Rows name only the columns they use.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vorlane::testing {
namespace {

using modules::ArgRule;
using modules::DeleteArgs;
using modules::Kind;
using nlohmann::json;

// FailuresAskNothingAndWriteNothing copies this text and overwrites the character at index 7, the
// "i" of "incorrect", since "Error: " fills indexes 0 to 6. Rewording the start of the message
// moves that index.
const std::string kWrongCount =
    "Error: incorrect number of arguments. Use -h to check usage instructions";
const std::string kNoProject = "Error: Project not specified in flag";
// The path prefixes below serve twice: SetUp seeds objects under them, and the delete steps expect
// requests to paths built from them. Changing one therefore moves both the data and the
// expectation, while the "api:" templates in the expected output are spelled out by hand.
const std::string kDb = "/v1/config/projects/p1/database";
const std::string kEv = "/v1/config/projects/p1/eventing";
const std::string kFs = "/v1/config/projects/p1/file-storage";
const std::string kIn = "/v1/config/projects/p1/routing/ingress";
const std::string kAuth = "/v1/config/projects/p1/user-management/provider";
const std::string kRs = "/v1/config/projects/p1/remote-service/service";
const std::string kLe = "/v1/config/projects/p1/letsencrypt/config";

// Takes the head by value and appends to that copy, so the row's own argument list stays unchanged
// and can still be used for the trace. The result is the command word followed by the row's
// arguments.
std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The values of one meta key in a printed stream, in order.
std::vector<std::string> metaValues(const std::string& out, const std::string& key) {
  std::vector<std::string> values;
  // The newline and exactly two spaces tie the key to the first level of indentation, so "    id:
  // " deeper in an object does not match. The section is not checked: a spec member of the same
  // name at that level would be collected too.
  const std::string needle = "\n  " + key + ": ";
  // For "meta:\n  id: r1\n" the needle is 7 characters long and found at 5, and the line ends at
  // 14, so the value has 14 - 5 - 7 = 2 characters. Searching from at + 1 skips the needle's own
  // newline. Moving on by the needle's length leaves the newline after the value unread, so it can
  // begin the next match. A last line without a newline gives a huge length, which substr cuts to
  // the end of the text.
  for (size_t at = 0; (at = out.find(needle, at)) != std::string::npos; at += needle.size())
    values.push_back(out.substr(at + needle.size(), out.find('\n', at + 1) - at - needle.size()));
  // A key that never occurs gives an empty list, which is what the filter rows with no expected
  // values compare against.
  return values;
}

// Every area's objects on the server of project p1.
class KindsProcess : public SignedInCli {
 protected:
  void SetUp() override {
    SignedInCli::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this test
    // the seeding would go on with a session that failed to start.
    if (HasFatalFailure()) return;
    // GoogleTest builds a new fixture for each test, so the deletions of one test do not reach the
    // next. The seeds are shared by the get, completion and delete tables: adding an object here
    // changes printed lists, offered names and the numbers that answer a chooser.
    seed(kDb + "/mongo/config/mongo-config",
         {{"conn", "mongodb://localhost:27017"}, {"enabled", true}, {"type", "mongo"}});
    seed(kDb + "/pg/config/pg-config", {{"conn", "postgres://x"}, {"type", "postgres"}});
    // Two collections have rules on the same alias, which gives the completion rows a repeated
    // "mongo" and the delete steps a real choice between posts and users.
    seed(kDb + "/mongo/collections/users/rules", {{"isRealtimeEnabled", true}});
    seed(kDb + "/mongo/collections/posts/rules", {{"isRealtimeEnabled", false}});
    // Schemas exist for users alone, so a delete of db-schemas finds one candidate and needs no
    // answer.
    seed(kDb + "/mongo/collections/users/schema/mutate", {{"schema", "type users {}"}});
    // The query lives under pg while the one schema lives under mongo. That difference lets the
    // completion rows tell where the aliases come from.
    seed(kDb + "/pg/prepared-queries/q1", {{"sql", "select 1"}, {"args", json::array()}});
    seed(kEv + "/config/eventing-config", {{"dbAlias", "mongo"}, {"enabled", true}});
    seed(kEv + "/triggers/t1", {{"type", "DB_INSERT"}, {"url", "http://hook"}});
    seed(kEv + "/triggers/t2", {{"type", "FILE_CREATE"}, {"url", "http://hook2"}});
    seed(kEv + "/schema/order", {{"schema", "type order {}"}});
    seed(kEv + "/rules/order", {{"rule", "allow"}});
    seed(kFs + "/config/filestore-config", {{"storeType", "local"}, {"conn", "/data"}});
    seed(kFs + "/rules/images", {{"prefix", "/img"}});
    seed(kFs + "/rules/docs", {{"prefix", "/doc"}});
    // The two routes differ in hosts, url and target, so that each filter row can separate them by
    // one property. The empty host list of r1 is what lets it pass a filter for y.com.
    seed(kIn + "/r1", {{"source", {{"hosts", json::array()}, {"url", "/v1/items"}}},
                       {"targets", json::array({{{"host", "greeter.p1.svc.cluster.local"}}})}});
    seed(kIn + "/r2", {{"source", {{"hosts", json::array({"x.com"})}, {"url", "/home"}}},
                       {"targets", json::array({{{"host", "cache"}}})}});
    seed(kIn + "/global",
         {{"headers", json::array({{{"key", "a"}, {"op", "set"}, {"value", "b"}}})}});
    seed(kAuth + "/email", {{"enabled", true}, {"secret", ""}});
    seed(kAuth + "/google", {{"enabled", false}, {"secret", "s"}});
    seed(kRs + "/pay", {{"url", "http://pay"}, {"endpoints", json::object()}});
    seed(kRs + "/mail", {{"url", "http://mail"}, {"endpoints", json::object()}});
    // Seeded under an id other than the "letsencrypt" that get prints and delete posts to, so the
    // expected output shows that the id was replaced.
    seed(kLe + "/letsencrypt-config", {{"domains", {"a.com"}}, {"email", "me@x.com"}});
    // Empties the request record, so that the first check in a test counts that test's own
    // requests and nothing left over from the set-up.
    sent();
  }

  // Expects the requests sent since the last call to match `want`, each
  // compared on the members it names.
  void expectSent(const std::vector<json>& want) {
    // The copy is deliberately not const: reading a missing member through operator[] then yields
    // null, which shows up as a failed comparison. On a const json object the same read would be
    // undefined.
    auto got = sent();
    // The count must match exactly, so an extra request fails as surely as a missing one, and the
    // indexing below stays in range. On failure this leaves the helper alone; the calling test
    // carries on with its next row.
    ASSERT_EQ(got.size(), want.size()) << json(got).dump();
    for (size_t i = 0; i < want.size(); ++i)
      for (const auto& [key, value] : want[i].items())
        EXPECT_EQ(got[i][key], value) << "request " << i << " " << key;
  }
};

// --- get -----------------------------------------------------------------

struct GetRow {
  std::vector<std::string> args;  // after "get"
  // Compared as a whole object, so a parameter that should not have been sent fails the row. An
  // empty object means the list request must carry no parameters.
  json params;                    // of the one list request
  std::string out;                // the exact output ("" = see metaKey)
  std::string metaKey;            // otherwise the values of this meta key, in order
  std::vector<std::string> values;
};

// The params column shows what reached the server, the output columns what was printed. Surplus
// arguments differ by kind: db-configs with "pg ignored" still sends dbAlias pg, while db-rules
// with three arguments sends no parameters and lists both collections. Filter conditions must hold
// together, whether joined by a comma or given in repeated flags: "url=/" with
// "target-host=nobody" leaves nothing. A filter without a value or with an unknown name also
// leaves nothing, yet the command succeeds.
const std::vector<GetRow>& getRows() {
  static const std::vector<GetRow> rows = {
      // Database rules and schemas leave the server's log collections out.
      {{"db-rules"}, json::object(), "", "col", {"posts", "users"}},
      {{"db-rule", "mongo"}, {{"dbAlias", "mongo"}}, "", "col", {"posts", "users"}},
      {{"db-rules", "mongo", "users"},
       {{"dbAlias", "mongo"}, {"col", "users"}},
       "",
       "col",
       {"users"}},
      {{"db-rules", "mongo", "users", "x"}, json::object(), "", "col", {"posts", "users"}},
      {{"db-schemas"}, json::object(), "", "col", {"users"}},
      {{"db-configs", "pg", "ignored"}, {{"dbAlias", "pg"}}, "", "id", {"pg-config"}},
      {{"db-prepared-query", "pg"}, {{"dbAlias", "pg"}}, "", "db", {"pg"}},
      {{"db-configs", "mongo"},
       {{"dbAlias", "mongo"}},
       "api: /v1/config/projects/{project}/database/{dbAlias}/config/{id}\n"
       "meta:\n  dbAlias: mongo\n  id: mongo-config\n  project: p1\n"
       "spec:\n  conn: mongodb://localhost:27017\n  enabled: true\n  type: mongo\n"
       "type: db-config\n---\n"},
      {{"db-prepared-query"},
       json::object(),
       "api: /v1/config/projects/{project}/database/{db}/prepared-queries/{id}\n"
       "meta:\n  db: pg\n  id: q1\n  project: p1\n"
       "spec:\n  args: []\n  sql: select 1\n"
       "type: db-prepared-query\n---\n"},
      {{"eventing-configs", "ignored", "too"},
       json::object(),
       "api: /v1/config/projects/{project}/eventing/config/{id}\n"
       "meta:\n  id: eventing-config\n  project: p1\n"
       "spec:\n  dbAlias: mongo\n  enabled: true\n"
       "type: eventing-config\n---\n"},
      // The stand-in lists triggers with both id and name; neither reaches spec.
      {{"eventing-trigger", "t2"},
       {{"id", "t2"}},
       "api: /v1/config/projects/{project}/eventing/triggers/{id}\n"
       "meta:\n  id: t2\n  project: p1\n"
       "spec:\n  type: FILE_CREATE\n  url: http://hook2\n"
       "type: eventing-trigger\n---\n"},
      {{"eventing-schemas"},
       json::object(),
       "api: /v1/config/projects/{project}/eventing/schema/{id}\n"
       "meta:\n  id: order\n  project: p1\n"
       "spec:\n  schema: type order {}\n"
       "type: eventing-schema\n---\n"},
      {{"eventing-rules", "order"},
       {{"id", "order"}},
       "api: /v1/config/projects/{project}/eventing/rules/{id}\n"
       "meta:\n  id: order\n  project: p1\n"
       "spec:\n  rule: allow\n"
       "type: eventing-rule\n---\n"},
      {{"filestore-config", "extra"},
       json::object(),
       "api: /v1/config/projects/{project}/file-storage/config/{id}\n"
       "meta:\n  id: filestore-config\n  project: p1\n"
       "spec:\n  conn: /data\n  storeType: local\n"
       "type: filestore-config\n---\n"},
      {{"filestore-rules", "images"},
       {{"id", "images"}},
       "api: /v1/config/projects/{project}/file-storage/rules/{id}\n"
       "meta:\n  id: images\n  project: p1\n"
       "spec:\n  prefix: /img\n"
       "type: filestore-rule\n---\n"},
      // Ingress routes: the --filter flag narrows what the server sent.
      {{"ingress-routes"}, json::object(), "", "id", {"r1", "r2"}},
      {{"ingress-routes", "r2", "ignored"}, {{"id", "r2"}}, "", "id", {"r2"}},
      {{"ingress-routes", "--filter", "service=greeter"}, json::object(), "", "id", {"r1"}},
      {{"ingress-routes", "--filter", "target-host=cache"}, json::object(), "", "id", {"r2"}},
      // Empty hosts match every request host.
      {{"ingress-routes", "--filter", "request-host=x.com"},
       json::object(),
       "",
       "id",
       {"r1", "r2"}},
      {{"ingress-routes", "--filter", "url=/v1,request-host=y.com"},
       json::object(),
       "",
       "id",
       {"r1"}},
      {{"ingress-routes", "--filter", "url=/", "--filter", "target-host=nobody"},
       json::object(),
       "",
       "id",
       {}},
      {{"ingress-routes", "--filter", "url"}, json::object(), "", "id", {}},
      {{"ingress-routes", "--filter", "colour=red"}, json::object(), "", "id", {}},
      {{"ingress-route", "r1"},
       {{"id", "r1"}},
       "api: /v1/config/projects/{project}/routing/ingress/{id}\n"
       "meta:\n  id: r1\n  project: p1\n"
       "spec:\n  source:\n    hosts: []\n    url: /v1/items\n"
       "  targets:\n  - host: greeter.p1.svc.cluster.local\n"
       "type: ingress-route\n---\n"},
      {{"auth-provider", "google"},
       {{"id", "google"}},
       "api: /v1/config/projects/{project}/user-management/provider/{id}\n"
       "meta:\n  id: google\n  project: p1\n"
       "spec:\n  enabled: false\n  secret: s\n"
       "type: auth-provider\n---\n"},
      // The server adds project and version; neither reaches spec.
      {{"remote-service", "pay", "mail"},
       {{"id", "pay"}},
       "api: /v1/config/projects/{project}/remote-service/service/{id}\n"
       "meta:\n  id: pay\n  project: p1\n"
       "spec:\n  endpoints: {}\n  url: http://pay\n"
       "type: remote-service\n---\n"},
      // The server's own id gives way to the one apply posts to.
      {{"letsencrypt", "ignored"},
       json::object(),
       "api: /v1/config/projects/{project}/letsencrypt/config/{id}\n"
       "meta:\n  id: letsencrypt\n  project: p1\n"
       "spec:\n  domains:\n  - a.com\n  email: me@x.com\n"
       "type: letsencrypt\n---\n"},
  };
  // The table is a function-local static, built on the first call, so the reference stays valid
  // after the return.
  return rows;
}

TEST_F(KindsProcess, GetPrintsEachKindsObjects) {
  for (const auto& row : getRows()) {
    SCOPED_TRACE(json(row.args).dump());
    // The arguments after the command line are the piped input, empty here, and the project the
    // command runs under.
    auto r = cli(with({"get"}, row.args), "", "p1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // An empty expected text means the row checks names, so such a row must fill in metaKey. A row
    // meant to expect no output at all cannot be written by leaving both columns empty.
    if (row.out.empty()) {
      EXPECT_EQ(metaValues(r.out, row.metaKey), row.values) << r.out;
    } else {
      EXPECT_EQ(r.out, row.out);
    }
    // Asked of the exact rows as well as the name rows. No seed has this text in its name, so a
    // hit means one of the server's log collections got through.
    EXPECT_EQ(r.out.find("_logs"), std::string::npos) << r.out;
    // One get must cost exactly one GET. The check also drains the record, so the next row starts
    // counting from zero.
    expectSent({{{"method", "GET"}, {"params", row.params}}});
  }
}

// --- completion ----------------------------------------------------------

TEST_F(KindsProcess, CompletionOffersEachKindsKeys) {
  struct Row {
    // The last element is the word being completed. It is empty throughout, so no typed prefix
    // narrows the offer.
    std::vector<std::string> args;  // after "__complete"
    std::string out;
  };
  // Names are expected in alphabetical order, docs before images although images was seeded first.
  // Aliases are not made unique: the rules of posts and users each contribute a "mongo". An alias
  // already typed does not narrow the next word either, as pg still offers the collections seeded
  // under mongo. The ":0" line ends the output even when nothing is offered.
  const std::vector<Row> rows = {
      {{"get", "db-rules", ""}, "mongo\nmongo\n:0\n"},
      {{"delete", "db-rules", "pg", ""}, "posts\nusers\n:0\n"},
      {{"get", "db-rules", "mongo", "users", ""}, ":0\n"},
      {{"get", "db-schemas", ""}, "mongo\n:0\n"},
      {{"get", "db-configs", "mongo", ""}, "mongo\npg\n:0\n"},
      // Prepared queries: the aliases come from the schemas, the ids from the queries.
      {{"delete", "db-prepared-queries", ""}, "mongo\n:0\n"},
      {{"get", "db-prepared-query", "mongo", ""}, "q1\n:0\n"},
      {{"get", "eventing-triggers", ""}, "t1\nt2\n:0\n"},
      {{"delete", "eventing-triggers", "t1", "x", ""}, "t1\nt2\n:0\n"},
      {{"get", "eventing-schemas", ""}, "order\n:0\n"},
      {{"delete", "eventing-rules", ""}, "order\n:0\n"},
      {{"get", "filestore-rules", ""}, "docs\nimages\n:0\n"},
      {{"delete", "filestore-rule", "x", ""}, "docs\nimages\n:0\n"},
      {{"get", "ingress-routes", ""}, "r1\nr2\n:0\n"},
      {{"delete", "ingress-routes", ""}, "r1\nr2\n:0\n"},
      {{"delete", "ingress-global", ""}, ":0\n"},
      {{"get", "auth-providers", ""}, "email\ngoogle\n:0\n"},
      {{"delete", "auth-providers", ""}, "email\ngoogle\n:0\n"},
      {{"get", "remote-services", "x", ""}, "mail\npay\n:0\n"},
      {{"delete", "remote-services", "x", ""}, "mail\npay\n:0\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(json(row.args).dump());
    auto r = cli(with({"__complete"}, row.args), "", "p1");
    EXPECT_EQ(r.exitCode, 0);
    // A plain expectation rather than a fatal one, so one wrong row does not hide the results of
    // the rows after it.
    EXPECT_EQ(r.out, row.out);
  }
}

// Without a project nothing is offered and nothing is asked of the server.
TEST_F(KindsProcess, CompletionWithoutAProjectOffersNothing) {
  for (const Kind* kind : modules::AllKinds()) {
    // Leaves out kinds that have no get, run their own action or take no arguments. The test looks
    // at the get side alone, so the delete command of a skipped kind is not tried here either.
    if (kind->get.name.empty() || kind->get.action || kind->get.args == ArgRule::None) continue;
    SCOPED_TRACE(kind->get.name);
    for (const auto& group : {"get", "delete"}) {
      // The loop variable is a C string pointer, so it is turned into a std::string to compare
      // text instead of addresses. Both branches are members of the same type, so the reference
      // binds to the kind's own name without a copy.
      const auto& name = std::string(group) == "get" ? kind->get.name : kind->del.name;
      if (name.empty()) continue;
      // No project is passed, which is the condition under test; the directive line must still be
      // printed.
      EXPECT_EQ(cli({"__complete", group, name, ""}).out, ":0\n") << group;
    }
  }
  // Checked once after the loop: nothing drains the record in between, so it covers the runs of
  // both groups.
  EXPECT_TRUE(sent().empty());
}

// --- delete --------------------------------------------------------------

TEST_F(KindsProcess, DeleteSendsEachKindsRequests) {
  struct Step {
    std::vector<std::string> args;  // after "delete"
    // May be a number, a name or an empty line, which takes the first option. An empty string
    // means no input at all, for steps that must finish without asking.
    std::string input;              // the piped answer to the chooser
    std::vector<json> requests;     // compared on the members each names
    // Left empty when objects of the kind remain or the step does not look. The name is a get
    // command, which may differ from the one in args.
    std::string emptied;            // a get that prints nothing afterwards
    int exitCode = 0;
    // Shows that the argument narrowed the choice: with prefix "R2" the chooser must not mention
    // r1. The request list alone could not prove that.
    std::string unshown;  // a chooser option left out of the output
  };
  // Names no path, so the listing's address is not compared here, just its method and parameters.
  auto get = [](const json& params) { return json{{"method", "GET"}, {"params", params}}; };
  auto del = [](const std::string& path, const json& params) {
    return json{{"method", "DELETE"}, {"path", path}, {"params", params}};
  };
  // Kinds held once per project are emptied by posting an empty object to their fixed path instead
  // of sending a DELETE. The body is compared as text, so it is the string "{}".
  auto reset = [](const std::string& path) {
    return json{{"method", "POST"}, {"path", path}, {"body", "{}"}};
  };
  // The steps share one server and must stay in order, as each counts on what earlier ones
  // removed. The filestore rules show it: "IM" removes images, the next run finds docs alone and
  // deletes it without asking, and the third finds nothing and exits with 255. Prefixes match
  // regardless of case. Numbers follow the listed order, so "2" for remote-services is pay, after
  // mail. The path of a deleted database config ends in database-config, not in the seeded id; the
  // alias tells which one is meant.
  const std::vector<Step> steps = {
      // Two configs: the piped answer names the second; the last one goes unasked.
      {{"db-configs"},
       "2\n",
       {get({{"dbAlias", "*"}}), del(kDb + "/pg/config/database-config", {{"dbAlias", "pg"}})}},
      {{"db-config"}, "", {get({{"dbAlias", "*"}}), json{{"method", "DELETE"}}}, "db-configs"},
      // A second argument narrows the rules, still asked.
      {{"db-rules", "mongo", "US"},
       "1\n",
       {get({{"dbAlias", "mongo"}, {"col", "*"}}),
        del(kDb + "/mongo/collections/users/rules", {{"dbAlias", "mongo"}, {"col", "users"}})}},
      // Deleting a schema removes the collection.
      {{"db-schemas", "mongo"},
       "",
       {get({{"dbAlias", "mongo"}, {"col", "*"}}),
        del(kDb + "/mongo/collections/users", {{"dbAlias", "mongo"}, {"col", "users"}})}},
      {{"db-prepared-queries", "pg"},
       "",
       {get({{"dbAlias", "pg"}, {"id", "*"}}),
        del(kDb + "/pg/prepared-queries/q1", {{"dbAlias", "pg"}, {"id", "q1"}})},
       "db-prepared-query"},
      {{"eventing-configs", "whatever"},
       "",
       {reset(kEv + "/config/eventing-config")},
       "eventing-configs"},
      {{"eventing-triggers"},
       "t2\n",
       {get(json::object()), del(kEv + "/triggers/t2", json::object())}},
      {{"eventing-schemas"}, "", {get(json::object()), del(kEv + "/schema/order", json::object())}},
      {{"eventing-rule"}, "", {get(json::object()), del(kEv + "/rules/order", json::object())}},
      {{"filestore-configs", "a", "b"},
       "",
       {reset(kFs + "/config/filestore-config")},
       "filestore-configs"},
      {{"filestore-rules", "IM"},
       "\n",
       {get(json::object()), del(kFs + "/rules/images", json::object())}},
      {{"filestore-rules"},
       "",
       {get(json::object()), del(kFs + "/rules/docs", json::object())},
       "filestore-rules"},
      // Nothing left: nothing to offer, nothing deleted.
      {{"filestore-rules"}, "", {get(json::object())}, "", 255},
      // A prefix matching one route still asks; the piped answer picks it.
      {{"ingress-routes", "R2"},
       "1\n",
       {get(json::object()), del(kIn + "/r2", json::object())},
       "",
       0,
       "r1"},
      {{"ingress-route"},
       "",
       {get(json::object()), del(kIn + "/r1", json::object())},
       "ingress-routes"},
      {{"ingress-global", "extra", "args"}, "", {reset(kIn + "/global")}},
      // The server lists every provider only for id "*" and wants the id again.
      {{"auth-providers", "EM"},
       "\n",
       {get({{"id", "*"}}), del(kAuth + "/email", {{"id", "email"}})}},
      {{"remote-services"}, "2\n", {get(json::object()), del(kRs + "/pay", json::object())}},
      // Extra arguments are ignored and nothing is asked.
      {{"letsencrypt", "a", "b"}, "", {reset(kLe + "/letsencrypt")}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(json(step.args).dump());
    auto r = cli(with({"delete"}, step.args), step.input, "p1");
    // Fatal, because a step that went wrong leaves the server in another state than the following
    // steps expect.
    ASSERT_EQ(r.exitCode, step.exitCode) << r.err;
    // Emptying a kind held once per project prints nothing.
    if (step.requests.size() == 1 && step.requests[0]["method"] == "POST") {
      EXPECT_EQ(r.out, "");
    }
    if (!step.unshown.empty()) {
      EXPECT_EQ(r.out.find(step.unshown), std::string::npos) << r.out;
    }
    // Must come before the follow-up get below, whose own request would otherwise be counted with
    // those of the step.
    expectSent(step.requests);
    if (!step.emptied.empty()) {
      EXPECT_EQ(cli({"get", step.emptied}, "", "p1").out, "");
      // Throws away the request of the follow-up get, so that the next step's count begins at
      // zero.
      sent();
    }
  }
  // Only what was deleted is gone.
  EXPECT_EQ(cli({"__complete", "get", "auth-providers", ""}, "", "p1").out, "google\n:0\n");
  EXPECT_EQ(cli({"__complete", "get", "remote-services", ""}, "", "p1").out, "mail\n:0\n");
  // The users rules were deleted in the third step, so posts is the one collection still offered.
  EXPECT_EQ(cli({"__complete", "get", "db-rules", "mongo", ""}, "", "p1").out, "posts\n:0\n");
}

// --- generate ------------------------------------------------------------

TEST_F(KindsProcess, GenerateWritesEachKindsObject) {
  struct Step {
    std::vector<std::string> args;  // after "generate"
    // One line per question, where an empty line accepts the default. Adding or reordering a
    // question in a generator shifts the later answers, so this text has to change with it.
    std::string input;              // the answers, in order
    std::string file;
    // Covers the entire file, so a step that appends repeats the documents written before it,
    // joined by a "---" line.
    std::string text;                   // the whole file afterwards ("" = see below)
    std::vector<std::string> contains;  // otherwise lines the file holds
    // The run fails with this on standard error ("" = any), the file unchanged.
    std::string error;
    // Needed for the runs that fail without a fixed message: an empty error by itself reads as an
    // expected success. Steps that do name an error can leave it false.
    bool fails = false;
  };
  // Order matters, since later steps append to files made by earlier ones or check that a failure
  // left them alone. Answers are split at commas without trimming, so "a, b" gives "a" and " b",
  // which YAML prints in quotes. The failing ingress step gives weights 50 and 60, a sum of 110
  // where 100 is required. Type lines are matched as the generator spells them, such as
  // eventing-triggers, where get prints eventing-trigger.
  const std::vector<Step> steps = {
      // project, choice (default mongo), connection (default), alias (default).
      {{"db-config", "db.yaml"},
       "p1\n\n\n\n",
       "db.yaml",
       "api: /v1/config/projects/{project}/database/{dbAlias}/config/{id}\n"
       "meta:\n  dbAlias: mongo\n  id: mongo-config\n  project: p1\n"
       "spec:\n  conn: mongodb://localhost:27017\n  enabled: true\n  isPrimary: false\n"
       "  type: mongo\ntype: db-config\n"},
      // Appended to the same file; generated queries name the alias dbAlias.
      {{"db-prepared-queries", "db.yaml"},
       "p1\nmongo\nq\n\na, b\n",
       "db.yaml",
       "api: /v1/config/projects/{project}/database/{dbAlias}/config/{id}\n"
       "meta:\n  dbAlias: mongo\n  id: mongo-config\n  project: p1\n"
       "spec:\n  conn: mongodb://localhost:27017\n  enabled: true\n  isPrimary: false\n"
       "  type: mongo\ntype: db-config\n"
       "---\n"
       "api: /v1/config/projects/{project}/database/{dbAlias}/prepared-queries/{id}\n"
       "meta:\n  dbAlias: mongo\n  id: q\n  project: p1\n"
       "spec:\n  args:\n  - a\n  - \" b\"\n  rule:\n    rule: allow\n"
       "  sql: select * from users\ntype: db-prepared-query\n"},
      // Input ends before the last question: nothing is written.
      {{"db-schema", "cut.yaml"}, "p1\nusers\n", "cut.yaml", "", {}, "", true},
      // project, name, source Database, operation, alias, collection, url, advanced Y, 2, 100.
      {{"eventing-trigger", "ev.yaml"},
       "p1\nt9\n1\nDB_DELETE\nmongo\nusers\nhttp://h\nY\n2\n100\n",
       "ev.yaml",
       "api: /v1/config/projects/{project}/eventing/triggers/{id}\n"
       "meta:\n  id: t9\n  project: p1\n"
       "spec:\n  options:\n    col: users\n    db: mongo\n  retries: 2\n  timeout: 100\n"
       "  type: DB_DELETE\n  url: http://h\n"
       "type: eventing-triggers\n"},
      // A time-out that is not a number ends the generator.
      {{"eventing-triggers", "ev.yaml"},
       "p1\nt8\nCustom\nmine\nhttp://h\ny\n3\nlong\n",
       "ev.yaml",
       "",
       {},
       "Error: invalid integer \"long\""},
      {{"filestore-config", "fs.yaml"},
       "p1\namazon-s3\neu\nhttp://s3\nb\n",
       "fs.yaml",
       "api: /v1/config/projects/{project}/file-storage/config/{id}\n"
       "meta:\n  id: filestore-config\n  project: p1\n"
       "spec:\n  bucket: b\n  conn: eu\n  enabled: true\n  endpoint: http://s3\n"
       "  storeType: amazon-s3\ntype: filestore-config\n"},
      {{"filestore-rules", "fs.yaml"},
       "p1\nr1\n\n",
       "fs.yaml",
       "api: /v1/config/projects/{project}/file-storage/config/{id}\n"
       "meta:\n  id: filestore-config\n  project: p1\n"
       "spec:\n  bucket: b\n  conn: eu\n  enabled: true\n  endpoint: http://s3\n"
       "  storeType: amazon-s3\ntype: filestore-config\n"
       "---\n"
       "api: /v1/config/projects/{project}/file-storage/rules/{id}\n"
       "meta:\n  id: r1\n  project: p1\n"
       "spec:\n  prefix: /\n  rule:\n    create:\n      rule: allow\n    delete:\n"
       "      rule: allow\n    read:\n      rule: allow\ntype: filestore-rule\n"},
      // project, hosts, methods, url (default), rewrite, type, then one target.
      {{"ingress-route", "routes.yaml"},
       "p1\na.com\nGET,POST\n\n/\n2\nsvc\n\n2\n100\nN\n",
       "routes.yaml",
       "",
       {"type: ingress-routes", "schema: HTTPS", "port: \"8080\"", "type: exact"}},
      {{"ingress-routes", "routes.yaml"},
       "p1\na.com\n\n\n\n\nsvc\n\n\n50\ny\nsvc2\n\n\n60\nn\n",
       "routes.yaml",
       "",
       {},
       "Error: sum of weights of all targets should be 100"},
      {{"ingress-global", "global.yaml"},
       "p1\n\n\n\nX\nZ\ndel\n",
       "global.yaml",
       "api: /v1/config/projects/{project}/routing/ingress/global\n"
       "meta:\n  project: p1\n"
       "spec:\n  headers:\n  - key: Foo\n    op: set\n    value: Bar\n"
       "  resHeaders:\n  - key: X\n    op: del\n    value: Z\n"
       "type: ingress-global\n"},
      {{"auth-providers", "ap.yaml"},
       "p1\nemail\n",
       "ap.yaml",
       "api: /v1/config/projects/{project}/user-management/provider/{id}\n"
       "meta:\n  id: email\n  project: p1\n"
       "spec:\n  enabled: true\n  secret: \"\"\n"
       "type: auth-providers\n"},
      {{"remote-services", "rs.yaml"},
       "p1\npay\nhttp://localhost:8090\nadd\nGET\n\nn\n",
       "rs.yaml",
       "api: /v1/config/projects/{project}/remote-service/service/{id}\n"
       "meta:\n  id: pay\n  project: p1\n"
       "spec:\n  endpoints:\n    add:\n      method: GET\n      path: /\n"
       "  url: http://localhost:8090\n"
       "type: remote-services\n"},
      // An interrupted question (input ends) writes nothing.
      {{"remote-service", "cut.yaml"}, "p1\npay\n", "cut.yaml", "", {}, "", true},
      // The project is asked last; an empty domain is dropped.
      {{"letsencrypts", "le.yaml"},
       "a.com,b.com,\nme@x.com\np1\n",
       "le.yaml",
       "api: /v1/config/projects/{project}/letsencrypt/config/{id}\n"
       "meta:\n  id: letsencrypt-config\n  project: p1\n"
       "spec:\n  domains:\n  - a.com\n  - b.com\n  email: me@x.com\n"
       "type: letsencrypt\n"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(json(step.args).dump());
    // Read before the run so that a failing step can be compared with it. For a file no step has
    // written yet, the checks below count on this being empty.
    const std::string before = ReadFileText(home_.file(step.file));
    // No project is passed; it arrives as one of the piped answers, usually the first.
    auto r = cli(with({"generate"}, step.args), step.input);
    std::string text = ReadFileText(home_.file(step.file));
    if (step.fails || !step.error.empty()) {
      expectFailed(r, step.error);
      EXPECT_EQ(text, before);
      // Equal text is not enough, because an empty file left behind would read the same as no
      // file. So cut.yaml must not exist after its failed runs, while ev.yaml and routes.yaml must
      // still be there.
      EXPECT_EQ(std::ifstream(home_.file(step.file)).good(), !before.empty());
      // The remaining checks are for successful runs and would reject the failure just confirmed.
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (!step.text.empty()) {
      EXPECT_EQ(text, step.text);
    }
    for (const auto& line : step.contains) {
      EXPECT_NE(text.find(line), std::string::npos) << text;
    }
  }
  // Generating asks nothing of the server.
  EXPECT_TRUE(sent().empty());
}

// --- what every kind shares ----------------------------------------------

// Without a project, with a wrong number of arguments: an error, no question
// answered, nothing sent, nothing written.
TEST_F(KindsProcess, FailuresAskNothingAndWriteNothing) {
  struct Run {
    std::vector<std::string> args;
    std::string project, err;
  };
  std::vector<Run> runs;
  for (const Kind* kind : modules::AllKinds()) {
    // Kinds with their own get action are left out, as the shared project check is not asked of
    // them.
    if (!kind->get.name.empty() && !kind->get.action)
      runs.push_back({{"get", kind->get.name}, "", kNoProject});
    if (!kind->del.name.empty() && !kind->del.deleter) {
      // Passes no arguments, even for kinds that require some, and still expects the project
      // error. The project is therefore checked before the argument count.
      runs.push_back({{"delete", kind->del.name}, "", kNoProject});
      if (kind->del.args == DeleteArgs::Parent) {
        // With a project set, a kind that needs a parent must refuse both no argument and three,
        // which brackets the accepted one or two.
        runs.push_back({{"delete", kind->del.name}, "p1", kWrongCount});
        runs.push_back({{"delete", kind->del.name, "a", "b", "c"}, "p1", kWrongCount});
      }
    }
    if (!kind->generate.use.empty()) {
      std::string wrongCount = kWrongCount;
      // Some generators begin the message with a capital letter, so "incorrect" becomes
      // "Incorrect" in this copy while the shared constant stays as it is.
      if (kind->generate.capitalisedArgError) wrongCount[7] = 'I';
      // The use line starts with the command's name, followed by its argument pattern. Without a
      // space, find returns npos and substr keeps the whole text.
      const std::string name = kind->generate.use.substr(0, kind->generate.use.find(' '));
      runs.push_back({{"generate", name}, "p1", wrongCount});
      // Two file names are one too many, just as none is too few. Both runs have a project, so the
      // count is the one thing left to complain about.
      runs.push_back({{"generate", name, "a.yaml", "b.yaml"}, "p1", wrongCount});
    }
  }
  for (const auto& run : runs) {
    SCOPED_TRACE(json(run.args).dump() + " project " + run.project);
    // The piped lines are bait: a command that started asking before its checks would find answers
    // and could go on to send or write something, which the two expectations after the loop would
    // reveal.
    expectFailed(cli(run.args, "p1\nx\ny\nz\n", run.project), run.err);
  }
  EXPECT_TRUE(sent().empty());
  // The runs with two file names are the ones that could create a file, and a.yaml is the first
  // name they give.
  EXPECT_FALSE(std::ifstream(home_.file("a.yaml")).good());
}

}  // namespace
}  // namespace vorlane::testing
