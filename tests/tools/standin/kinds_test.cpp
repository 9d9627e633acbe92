// Every configuration and runner kind, walked through apply -> list -> delete.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/standin.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// The project that the configuration paths are built on. The main test swaps "/p1" for "/p2" in
// the list targets, so the literal there has to follow any change here.
constexpr const char* kP = "/v1/config/projects/p1";

// One row of the walk through apply, list and delete. The test posts spec to applyPath, looks for
// expected in the reply to list, checks that listMiss does not find it, and then removes it with
// deleteMethod on deleteTarget. JSON is held as text and parsed when the row runs.
struct KindCase {
  std::string name;
  std::string applyPath;
  std::string spec;
  // 200 for most rows. The service row expects 202, as its deployment is accepted rather than
  // finished.
  int applyStatus;
  std::string list;      // GET target that should find the object
  std::string listMiss;  // GET target whose filter should not ("" when the kind has none)
  std::string expected;  // members the listed item must have (a subset)
  // Usually 1. The service-route row expects 2, because its one object is listed as an item per
  // route, here ports 8080 and 9090.
  size_t count;          // listed items that carry `expected`
  // DELETE for kinds with named objects. POST marks the configs kept once per project, which are
  // also the rows with an empty listMiss.
  std::string deleteMethod;
  std::string deleteTarget;
};

std::string cfg(const std::string& rest) { return std::string(kP) + rest; }

// Several rows expect members that their spec lacks, which the server has to take from the path.
// The trigger posted to .../triggers/t1 is listed with id and name t1. The service-role row goes
// further: its spec sends id, project and service as empty strings, and the listed item must still
// say reader, p1 and greeter.
std::vector<KindCase> kindCases() {
  // Some objects are removed under another last path segment than they were applied under:
  // mydb-config is deleted as database-config with dbAlias=mydb, and letsencrypt-config is cleared
  // through letsencrypt. These differences are deliberate parts of the cases, so don't even them
  // out.
  return {
      {"db-config", cfg("/database/mydb/config/mydb-config"),
       R"({"conn": "mongodb://localhost:27017", "enabled": true, "type": "mongo"})", 200,
       cfg("/database/config?dbAlias=mydb"), cfg("/database/config?dbAlias=other"),
       R"({"dbAlias": "mydb", "id": "mydb-config", "type": "mongo", "enabled": true})", 1, "DELETE",
       cfg("/database/mydb/config/database-config?dbAlias=mydb")},
      {"db-rule", cfg("/database/mydb/collections/users/rules"),
       R"({"isRealtimeEnabled": true, "rules": {"read": {"rule": "allow"}}})", 200,
       cfg("/database/collections/rules?col=users&dbAlias=mydb"),
       cfg("/database/collections/rules?col=orders&dbAlias=mydb"),
       R"({"dbAlias": "mydb", "col": "users", "isRealtimeEnabled": true})", 1, "DELETE",
       cfg("/database/mydb/collections/users/rules?col=users&dbAlias=mydb")},
      {"db-schema", cfg("/database/mydb/collections/users/schema/mutate"),
       R"({"schema": "type users { id: ID! }"})", 200,
       cfg("/database/collections/schema/mutate?col=users&dbAlias=mydb"),
       cfg("/database/collections/schema/mutate?dbAlias=other"),
       R"({"dbAlias": "mydb", "col": "users", "schema": "type users { id: ID! }"})", 1, "DELETE",
       cfg("/database/mydb/collections/users?col=users&dbAlias=mydb")},
      {"db-prepared-query", cfg("/database/mydb/prepared-queries/q1"),
       R"({"sql": "select * from users", "rule": {"rule": "allow"}, "args": ["args.id"]})", 200,
       cfg("/database/prepared-queries?dbAlias=mydb&id=q1"),
       cfg("/database/prepared-queries?dbAlias=mydb&id=q2"),
       R"({"dbAlias": "mydb", "id": "q1", "sql": "select * from users"})", 1, "DELETE",
       cfg("/database/mydb/prepared-queries/q1?dbAlias=mydb&id=q1")},
      {"eventing-config", cfg("/eventing/config/eventing-config"),
       R"({"dbAlias": "mydb", "enabled": true})", 200, cfg("/eventing/config"), "",
       R"({"dbAlias": "mydb", "enabled": true})", 1, "POST",
       cfg("/eventing/config/eventing-config")},
      {"eventing-trigger", cfg("/eventing/triggers/t1"),
       R"({"type": "DB_INSERT", "url": "http://hook", "retries": 3, "options": {}})", 200,
       cfg("/eventing/triggers?id=t1"), cfg("/eventing/triggers?id=t2"),
       R"({"id": "t1", "name": "t1", "type": "DB_INSERT", "retries": 3})", 1, "DELETE",
       cfg("/eventing/triggers/t1")},
      {"eventing-schema", cfg("/eventing/schema/ev1"), R"({"schema": "type ev1 { a: String }"})",
       200, cfg("/eventing/schema?id=ev1"), cfg("/eventing/schema?id=ev2"),
       R"({"id": "ev1", "schema": "type ev1 { a: String }"})", 1, "DELETE",
       cfg("/eventing/schema/ev1")},
      {"eventing-rule", cfg("/eventing/rules/ev1"), R"({"rule": "allow"})", 200,
       cfg("/eventing/rules?id=ev1"), cfg("/eventing/rules?id=ev2"),
       R"({"id": "ev1", "rule": "allow"})", 1, "DELETE", cfg("/eventing/rules/ev1")},
      {"filestore-config", cfg("/file-storage/config/filestore-config"),
       R"({"storeType": "local", "conn": "/data", "endpoint": "", "bucket": "", "enabled": true})",
       200, cfg("/file-storage/config"), "", R"({"storeType": "local", "conn": "/data"})", 1,
       "POST", cfg("/file-storage/config/filestore-config")},
      {"filestore-rule", cfg("/file-storage/rules/r1"),
       R"({"prefix": "/", "rule": {"read": {"rule": "allow"}}})", 200,
       cfg("/file-storage/rules?id=r1"), cfg("/file-storage/rules?id=r2"),
       R"({"id": "r1", "name": "r1", "prefix": "/"})", 1, "DELETE", cfg("/file-storage/rules/r1")},
      {"ingress-route", cfg("/routing/ingress/route1"),
       R"({"source": {"url": "/v1", "hosts": ["*"]}, "targets": [{"host": "greeter"}]})", 200,
       cfg("/routing/ingress?id=route1"), cfg("/routing/ingress?id=route2"),
       R"({"id": "route1", "source": {"url": "/v1", "hosts": ["*"]}})", 1, "DELETE",
       cfg("/routing/ingress/route1")},
      {"ingress-global", cfg("/routing/ingress/global"),
       R"({"headers": [{"key": "Foo", "value": "Bar", "op": "set"}], "resHeaders": []})", 200,
       cfg("/routing/ingress/global"), "",
       R"({"headers": [{"key": "Foo", "value": "Bar", "op": "set"}], "resHeaders": []})", 1, "POST",
       cfg("/routing/ingress/global")},
      {"letsencrypt", cfg("/letsencrypt/config/letsencrypt-config"),
       R"({"domains": ["example.com"], "email": "ops@example.com"})", 200,
       cfg("/letsencrypt/config"), "",
       R"({"domains": ["example.com"], "email": "ops@example.com"})", 1, "POST",
       cfg("/letsencrypt/config/letsencrypt")},
      {"auth-provider", cfg("/user-management/provider/email"),
       R"({"enabled": true, "secret": ""})", 200, cfg("/user-management/provider?id=*"),
       cfg("/user-management/provider?id=google"), R"({"id": "email", "enabled": true})", 1,
       "DELETE", cfg("/user-management/provider/email?id=email")},
      {"remote-service", cfg("/remote-service/service/payments"),
       R"({"url": "http://pay", "endpoints": {"charge": {"method": "POST", "path": "/c"}}})", 200,
       cfg("/remote-service/service?id=payments"), cfg("/remote-service/service?id=other"),
       R"({"id": "payments", "project": "p1", "url": "http://pay"})", 1, "DELETE",
       cfg("/remote-service/service/payments")},
      {"secret", "/v1/runner/p1/secrets/db-pass", R"({"type": "env", "data": {"PASS": "x"}})", 200,
       "/v1/runner/p1/secrets?id=db-pass", "/v1/runner/p1/secrets?id=other",
       R"({"id": "db-pass", "name": "db-pass", "type": "env"})", 1, "DELETE",
       "/v1/runner/p1/secrets/db-pass"},
      {"service", "/v1/runner/p1/services/greeter/v1",
       R"({"tasks": [{"id": "greeter", "docker": {"image": "greeter:v1"}}], "upstreams": []})", 202,
       "/v1/runner/p1/services?serviceId=greeter&version=v1",
       "/v1/runner/p1/services?serviceId=greeter&version=v2",
       R"({"id": "greeter", "name": "greeter", "version": "v1", "projectId": "p1"})", 1, "DELETE",
       "/v1/runner/p1/services/greeter/v1"},
      {"service-route", "/v1/runner/p1/service-routes/greeter",
       R"({"routes": [{"source": {"port": 8080}}, {"source": {"port": 9090}}]})", 200,
       "/v1/runner/p1/service-routes?id=greeter", "/v1/runner/p1/service-routes?id=other",
       R"({"id": "greeter", "project": "p1"})", 2, "DELETE",
       "/v1/runner/p1/service-routes/greeter"},
      {"service-role", "/v1/runner/p1/service-roles/greeter/reader",
       R"({"id": "", "project": "", "service": "", "type": "project", "rules": []})", 200,
       "/v1/runner/p1/service-roles?roleID=reader&serviceID=greeter",
       "/v1/runner/p1/service-roles?serviceID=other",
       R"({"id": "reader", "service": "greeter", "project": "p1", "type": "project"})", 1, "DELETE",
       "/v1/runner/p1/service-roles/greeter/reader"},
  };
}

// A subset test on the top level only: members named in subset must be equal as a whole, nested
// values included, while extra members of item are ignored. So {"id": "t1"} is found in {"id":
// "t1", "retries": 3}, but a source object with one more member than expected is not equal.
bool contains(const json& item, const json& subset) {
  if (!item.is_object()) return false;
  for (const auto& [key, value] : subset.items()) {
    // The key is looked up first because indexing a const json object with a missing key is
    // undefined behaviour.
    if (!item.contains(key) || item[key] != value) return false;
  }
  return true;
}

// Counts the items in the reply's result array that carry subset. An error reply has no result and
// counts as 0, the same as an empty list, so a caller that needs to tell them apart must check the
// status too.
size_t countMatching(const json& reply, const json& subset) {
  size_t n = 0;
  if (!reply.is_object() || !reply.contains("result")) return 0;
  for (const auto& item : reply["result"]) n += contains(item, subset) ? 1 : 0;
  return n;
}

TEST(StandinKinds, EveryKindAppliesListsAndDeletes) {
  StandinServer server;
  ASSERT_TRUE(server.running()) << server.error();
  std::string token = server.login();
  // The project is made before the rows that live under it. It is never deleted, which is why one
  // project entry remains at the end.
  ASSERT_EQ(server.request("POST", kP, R"({"id": "p1"})", token).status, 200);

  // The rows share one server and each removes what it added, so a failed delete also shows up in
  // the check after the loop.
  for (const auto& c : kindCases()) {
    SCOPED_TRACE(c.name);
    json expected = json::parse(c.expected);
    auto applied = server.request("POST", c.applyPath, c.spec, token);
    EXPECT_EQ(applied.status, c.applyStatus) << applied.body;
    EXPECT_TRUE(applied.json().is_object()) << applied.body;

    auto listed = server.request("GET", c.list, "{}", token);
    // Fatal, so a list that fails ends the whole test and the later rows do not run.
    ASSERT_EQ(listed.status, 200) << listed.body;
    EXPECT_EQ(countMatching(listed.json(), expected), c.count) << listed.body;
    // Another project sees none of it.
    std::string elsewhere = c.list;
    // Changes the first "/p1" only, which is the project in both path families:
    // /v1/config/projects/p1 and /v1/runner/p1. "/projects" is no match, since it goes on with
    // "r".
    elsewhere.replace(elsewhere.find("/p1"), 3, "/p2");
    EXPECT_EQ(countMatching(server.request("GET", elsewhere, "", token).json(), expected), 0u);
    // Kinds without a filter leave listMiss empty and skip this.
    if (!c.listMiss.empty()) {
      auto missed = server.request("GET", c.listMiss, "", token);
      // A filter that matches nothing gives an empty list with 200, not 404. Checking the status
      // also keeps an error reply from passing as zero matches.
      EXPECT_EQ(missed.status, 200);
      EXPECT_EQ(countMatching(missed.json(), expected), 0u) << missed.body;
    }

    // Configs kept once per project are cleared by posting the client's empty object.
    auto deleted = server.request(c.deleteMethod, c.deleteTarget, "{}", token);
    EXPECT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_TRUE(deleted.json().is_object()) << deleted.body;
    // For the kinds cleared by POST, an entry may still be listed, but it must no longer carry the
    // members of the spec.
    EXPECT_EQ(countMatching(server.request("GET", c.list, "", token).json(), expected), 0u);
    // Deleting twice must report 404, which shows that the first call removed the object. Kinds
    // cleared by POST have no such second answer.
    if (c.deleteMethod == "DELETE") {
      EXPECT_EQ(server.request("DELETE", c.deleteTarget, "{}", token).status, 404);
    }
  }
  // Only the project itself is left.
  auto resources = server.state()["resources"];
  // A kind may stay behind as an empty map, so the sizes are compared and not the presence of the
  // key.
  for (const auto& [kind, entries] : resources.items()) {
    EXPECT_EQ(entries.size(), kind == "project" ? 1u : 0u) << kind << ": " << entries.dump();
  }
}

TEST(StandinKinds, DatabasesReportTheirInternalCollections) {
  StandinServer server;
  ASSERT_TRUE(server.running()) << server.error();
  std::string token = server.login();
  // Posts under the project and returns the status alone, which is all that the set-up steps
  // check.
  auto post = [&](const std::string& path, const std::string& body) {
    return server.request("POST", cfg(path), body, token).status;
  };
  // Configuring the database is what makes its built-in collections appear. The alias otherdb has
  // no config, and its list below is empty.
  ASSERT_EQ(post("/database/mydb/config/mydb-config", R"({"type": "postgres"})"), 200);
  ASSERT_EQ(post("/database/mydb/collections/users/rules", R"({"isRealtimeEnabled": false})"), 200);
  ASSERT_EQ(post("/database/mydb/collections/users/schema/mutate", R"({"schema": "s"})"), 200);
  // A stored entry of an internal collection takes the place of the built-in one.
  ASSERT_EQ(post("/database/mydb/collections/event_logs/rules", R"({"custom": true})"), 200);

  // Collects the collection names from a list reply. They are sorted so the checks don't depend on
  // the server's order, and duplicates are kept, so a collection listed twice would fail them.
  auto cols = [&](const std::string& target) {
    std::vector<std::string> out;
    json reply = server.request("GET", cfg(target), "", token).json();
    // A reply without result reads as null here and gives no names.
    for (const auto& item : reply["result"]) {
      out.push_back(item["col"]);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  // users and event_logs were stored above, and invocation_logs is built in. event_logs must
  // appear once, not once as stored and once as built in.
  EXPECT_EQ(cols("/database/collections/rules?dbAlias=mydb"),
            (std::vector<std::string>{"event_logs", "invocation_logs", "users"}));
  // Schemas have one more built-in entry, default, which the rules do not list.
  EXPECT_EQ(cols("/database/collections/schema/mutate?dbAlias=mydb"),
            (std::vector<std::string>{"default", "event_logs", "invocation_logs", "users"}));
  EXPECT_TRUE(cols("/database/collections/rules?dbAlias=otherdb").empty());
  // Filters by collection alone, without a dbAlias. The one item found must be the stored rule,
  // known by its custom member.
  auto rules = server.request("GET", cfg("/database/collections/rules?col=event_logs"), "", token);
  ASSERT_EQ(rules.json()["result"].size(), 1u);
  EXPECT_EQ(rules.json()["result"][0]["custom"], true);

  // Dropping the collection (its schema) drops its rules too.
  EXPECT_EQ(server.request("DELETE", cfg("/database/mydb/collections/users"), "{}", token).status,
            200);
  // users is gone although only the collection was deleted and not its rules. The stored
  // event_logs entry is left alone.
  EXPECT_EQ(cols("/database/collections/rules?dbAlias=mydb"),
            (std::vector<std::string>{"event_logs", "invocation_logs"}));
}

TEST(StandinKinds, RejectsSpecsTheKindCannotHold) {
  StandinServer server;
  ASSERT_TRUE(server.running()) << server.error();
  std::string token = server.login();
  struct Case {
    std::string path;
    std::string body;
  };
  // The first two bodies are broken JSON and JSON that is not an object. The other two are for
  // service routes, whose routes member must be present and must be an array.
  std::vector<Case> cases = {
      {cfg("/eventing/triggers/t1"), "{broken"},
      {cfg("/eventing/triggers/t1"), R"("a string")"},
      {"/v1/runner/p1/service-routes/r1", R"({"routes": {}})"},
      {"/v1/runner/p1/service-routes/r1", R"({})"},
  };
  for (const auto& c : cases) {
    auto reply = server.request("POST", c.path, c.body, token);
    EXPECT_EQ(reply.status, 400) << c.path << " " << c.body;
    EXPECT_TRUE(reply.json()["error"].is_string()) << reply.body;
  }
  // The path is known but the method is not, and the answer is 404 just as for an unknown path.
  // Both requests carry a valid token, so neither is stopped with 401 first.
  EXPECT_EQ(server.request("PATCH", cfg("/eventing/triggers/t1"), "{}", token).status, 404);
  EXPECT_EQ(server.request("GET", cfg("/eventing/nothing"), "", token).status, 404);
}

}  // namespace
}  // namespace vorlane::testing
