// Reply items of the eventing list paths become the exact spec objects.
#include <gtest/gtest.h>

#include "cmd/modules/eventing/eventing.h"
#include "tests/cmd/modules/spec_checks.h"
#include "tests/support/fake_transport.h"

namespace vorlane::modules::eventing {
namespace {

using nlohmann::json;
using testing::ExpectFetched;
using testing::ScopedTransport;

// Feeds list replies to the eventing fetchers and compares the outcome with complete spec objects
// or an error message. For each case the loop serves the items under "result", calls the fetcher
// with project "p1", the type and the filter, and hands everything to ExpectFetched. The last test
// covers replies that hold no list: a failed request, and a successful one without "result".
struct FetchCase {
  std::string name;
  Fetcher fetcher;
  std::string type;
  std::string listPath;
  Filter filter;
  json result;
  Objects want;
  // Left empty by the cases that expect objects; the failing ones set it and leave want empty.
  std::string error = "";
};

const std::string kBase = "/v1/config/projects/p1/eventing";

// The config fetcher does not look into its items: the item's own id "x" stays in the spec, the
// type name serves as id in meta, and even "text" and 7 pass through. The other fetchers need an
// object with a string id, which they move to meta; triggers lose their name as well, while
// schemas keep it. An item of the wrong shape gives an error and no objects.
std::vector<FetchCase> cases() {
  // The api string keeps its {project} and {id} placeholders; the real values stand in meta,
  // unlike kBase, where "p1" is already filled in.
  const std::string configApi = "/v1/config/projects/{project}/eventing/config/{id}";
  // The json::array calls are needed because nlohmann::json turns a braced list of pairs that
  // start with a string into an object; they keep the outer level an array.
  return {
      {"config keeps each item whole and takes the type as id",
       GetEventingConfig,
       "eventing-config",
       kBase + "/config",
       {},
       json::array({{{"dbAlias", "db"}, {"enabled", true}, {"id", "x"}}, "text", 7}),
       {{configApi,
         "eventing-config",
         {{"project", "p1"}, {"id", "eventing-config"}},
         {{"dbAlias", "db"}, {"enabled", true}, {"id", "x"}}},
        {configApi, "eventing-config", {{"project", "p1"}, {"id", "eventing-config"}}, "text"},
        {configApi, "eventing-config", {{"project", "p1"}, {"id", "eventing-config"}}, 7}}},
      {"trigger loses id and name",
       GetEventingTrigger,
       "eventing-trigger",
       kBase + "/triggers",
       {{"id", "t1"}},
       json::array({{{"id", "t1"}, {"name", "t1"}, {"type", "DB_INSERT"}, {"retries", 3}}}),
       {{"/v1/config/projects/{project}/eventing/triggers/{id}",
         "eventing-trigger",
         {{"project", "p1"}, {"id", "t1"}},
         {{"type", "DB_INSERT"}, {"retries", 3}}}}},
      {"schema loses id only",
       GetEventingSchema,
       "eventing-schema",
       kBase + "/schema",
       {},
       json::array({{{"id", "ev"}, {"name", "n"}, {"schema", "type ev {}"}}}),
       {{"/v1/config/projects/{project}/eventing/schema/{id}",
         "eventing-schema",
         {{"project", "p1"}, {"id", "ev"}},
         {{"name", "n"}, {"schema", "type ev {}"}}}}},
      {"rule loses id only",
       GetEventingSecurityRule,
       "eventing-rule",
       kBase + "/rules",
       {},
       json::array({{{"id", "ev"}, {"rule", "allow"}}, {{"id", "ev2"}, {"rule", "deny"}}}),
       {{"/v1/config/projects/{project}/eventing/rules/{id}",
         "eventing-rule",
         {{"project", "p1"}, {"id", "ev"}},
         {{"rule", "allow"}}},
        {"/v1/config/projects/{project}/eventing/rules/{id}",
         "eventing-rule",
         {{"project", "p1"}, {"id", "ev2"}},
         {{"rule", "deny"}}}}},
      {"trigger that is not an object",
       GetEventingTrigger,
       "eventing-trigger",
       kBase + "/triggers",
       {},
       json::array({json::array()}),
       {},
       "invalid eventing trigger"},
      {"rule without a string id",
       GetEventingSecurityRule,
       "eventing-rule",
       kBase + "/rules",
       {},
       json::array({{{"id", 1}}}),
       {},
       "invalid eventing rule"},
      {"schema without an id",
       GetEventingSchema,
       "eventing-schema",
       kBase + "/schema",
       {},
       json::array({json::object()}),
       {},
       "invalid eventing schema"},
  };
}

TEST(EventingFetchers, ReplyItemsBecomeSpecObjects) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    ScopedTransport t;
    // A fresh transport per case holds a reply for this one path only, so nothing carries over
    // from the case before.
    t->Reply("GET", c.listPath, {{"result", c.result}});
    ExpectFetched(*t, c.filter, c.fetcher("p1", c.type, c.filter), c.want, c.error);
  }
}

TEST(EventingFetchers, FailuresAndEmptyReplies) {
  ScopedTransport t;
  t->ReplyError("GET", kBase + "/triggers", "status 403");
  // This request succeeds, so its "error" key has no effect, and the missing "result" counts as an
  // empty list. Only the failure scripted with ReplyError reaches the caller as an error.
  t->Reply("GET", kBase + "/config", {{"error", "ignored"}});
  auto failed = GetEventingTrigger("p1", "eventing-trigger", {});
  // The ASSERT stops the test before error() is read from a result that holds a value.
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "status 403");
  auto empty = GetEventingConfig("p1", "eventing-config", {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace vorlane::modules::eventing
