// Reply items of the database list paths become the exact spec objects.
#include <gtest/gtest.h>

#include "cmd/modules/database/database.h"
#include "tests/cmd/modules/spec_checks.h"
#include "tests/support/fake_transport.h"

namespace vorlane::modules::database {
namespace {

using nlohmann::json;
using testing::ScopedTransport;

using testing::FetchCase;
using testing::RunFetchCase;

const std::string kRulesApi =
    "/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules";
const std::string kSchemaApi =
    "/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/schema/mutate";

std::vector<FetchCase> cases() {
  return {
      {"config id is the alias and spec loses id and alias",
       GetDbConfig,
       "/v1/config/projects/p1/database/config",
       {{"dbAlias", "mongo"}},
       json::array({{{"dbAlias", "mongo"}, {"id", "x"}, {"conn", "c"}, {"enabled", true}}}),
       {{"/v1/config/projects/{project}/database/{dbAlias}/config/{id}",
         "T",
         {{"project", "p1"}, {"dbAlias", "mongo"}, {"id", "mongo-config"}},
         {{"conn", "c"}, {"enabled", true}}}}},
      {"rules skip the log collections, keep order",
       GetDbRule,
       "/v1/config/projects/p1/database/collections/rules",
       {},
       json::array({{{"dbAlias", "db"}, {"col", "event_logs"}},
                    {{"dbAlias", "db"}, {"col", "b"}, {"rules", {{"read", 1}}}},
                    {{"dbAlias", "db"}, {"col", "invocation_logs"}},
                    {{"dbAlias", "db"}, {"col", "default"}, {"isRealtimeEnabled", false}}}),
       {{kRulesApi,
         "T",
         {{"project", "p1"}, {"dbAlias", "db"}, {"col", "b"}},
         {{"rules", {{"read", 1}}}}},
        {kRulesApi,
         "T",
         {{"project", "p1"}, {"dbAlias", "db"}, {"col", "default"}},
         {{"isRealtimeEnabled", false}}}}},
      {"schemas skip default too and keep only the schema",
       GetDbSchema,
       "/v1/config/projects/p1/database/collections/schema/mutate",
       {{"dbAlias", "d"}},
       json::array({{{"dbAlias", "d"}, {"col", "default"}, {"schema", "s0"}},
                    {{"dbAlias", "d"}, {"col", "users"}, {"schema", "type users {}"}, {"x", 1}},
                    {{"dbAlias", "d"}, {"col", "event_logs"}},
                    {{"dbAlias", "d"}, {"col", "bare"}}}),
       {{kSchemaApi,
         "T",
         {{"project", "p1"}, {"dbAlias", "d"}, {"col", "users"}},
         {{"schema", "type users {}"}}},
        {kSchemaApi,
         "T",
         {{"project", "p1"}, {"dbAlias", "d"}, {"col", "bare"}},
         {{"schema", nullptr}}}}},
      {"prepared queries name the alias db",
       GetDbPreparedQuery,
       "/v1/config/projects/p1/database/prepared-queries",
       {{"dbAlias", "d"}, {"id", "q"}},
       json::array({{{"dbAlias", "d"}, {"id", "q"}, {"sql", "select 1"}, {"args", json::array()}}}),
       {{"/v1/config/projects/{project}/database/{db}/prepared-queries/{id}",
         "T",
         {{"project", "p1"}, {"db", "d"}, {"id", "q"}},
         {{"sql", "select 1"}, {"args", json::array()}}}}},
      {"absent result is an empty list",
       GetDbRule,
       "/v1/config/projects/p1/database/collections/rules",
       {},
       nullptr,
       {}},
      {"item that is not an object",
       GetDbRule,
       "/v1/config/projects/p1/database/collections/rules",
       {},
       json::array({"oops"}),
       {},
       "invalid database rule"},
      {"alias that is not a string",
       GetDbConfig,
       "/v1/config/projects/p1/database/config",
       {},
       json::array({{{"dbAlias", 3}}}),
       {},
       "invalid database config"},
      {"query without an id",
       GetDbPreparedQuery,
       "/v1/config/projects/p1/database/prepared-queries",
       {},
       json::array({{{"dbAlias", "d"}}}),
       {},
       "\"id\" is not a string"},
      {"schema without a collection",
       GetDbSchema,
       "/v1/config/projects/p1/database/collections/schema/mutate",
       {},
       json::array({{{"dbAlias", "d"}, {"col", nullptr}}}),
       {},
       "invalid database schema"},
  };
}

TEST(DatabaseFetchers, ReplyItemsBecomeSpecObjects) {
  for (const auto& c : cases()) RunFetchCase(c);
}

TEST(DatabaseFetchers, TransportFailureReturnsNoObjects) {
  ScopedTransport t;
  t->ReplyError("GET", "/v1/config/projects/p1/database/config", "status 500");
  auto got = GetDbConfig("p1", "db-config", {});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "status 500");
}

TEST(DatabaseFetchers, ProjectIsEncodedAsOnePathSegment) {
  ScopedTransport t;
  t->Reply("GET", "/v1/config/projects/a%2Fb%20c/database/collections/rules",
           {{"result", json::array()}});
  EXPECT_TRUE(GetDbRule("a/b c", "db-rule", {}));
}

}  // namespace
}  // namespace vorlane::modules::database
