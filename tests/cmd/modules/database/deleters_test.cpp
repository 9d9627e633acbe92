// The deleters fetch with the wildcard filter, let the user choose and send DELETE.
#include <gtest/gtest.h>

#include <functional>

#include "cmd/modules/database/database.h"
#include "tests/support/fake_survey.h"
#include "tests/support/fake_transport.h"

namespace vorlane::modules::database {
namespace {

using nlohmann::json;
using testing::ScopedSurvey;
using testing::ScopedTransport;

struct DeleteCase {
  std::string name;
  std::function<Status()> del;
  std::string listPath;
  json items;
  Filter fetchFilter;
  std::vector<std::string> options;  // the chooser's options; empty = not asked
  std::string answer;
  std::string deletePath;  // "" = nothing deleted
  transport::Params query;
  std::string error;
};

const std::string kRules = "/v1/config/projects/p/database/collections/rules";
const std::string kSchemas = "/v1/config/projects/p/database/collections/schema/mutate";
const std::string kQueries = "/v1/config/projects/p/database/prepared-queries";
const std::string kConfigs = "/v1/config/projects/p/database/config";

json rule(const std::string& col) { return {{"dbAlias", "db"}, {"col", col}}; }

std::vector<DeleteCase> cases() {
  return {
      {"single config deleted without a question",
       [] { return deleteDBConfigs("p", ""); },
       kConfigs,
       json::array({{{"dbAlias", "mongo"}}}),
       {{"dbAlias", "*"}},
       {},
       "",
       "/v1/config/projects/p/database/mongo/config/database-config",
       {{"dbAlias", "mongo"}}},
      {"two configs ask",
       [] { return deleteDBConfigs("p", ""); },
       kConfigs,
       json::array({{{"dbAlias", "a"}}, {{"dbAlias", "b"}}}),
       {{"dbAlias", "*"}},
       {"a", "b"},
       "b",
       "/v1/config/projects/p/database/b/config/database-config",
       {{"dbAlias", "b"}}},
      {"rules choose among collections, log collections left out",
       [] { return deleteDBRules("p", "db", ""); },
       kRules,
       json::array({rule("event_logs"), rule("users"), rule("invocation_logs"), rule("posts")}),
       {{"dbAlias", "db"}, {"col", "*"}},
       {"users", "posts"},
       "posts",
       "/v1/config/projects/p/database/db/collections/posts/rules",
       {{"dbAlias", "db"}, {"col", "posts"}}},
      {"rule prefix narrows the chooser",
       [] { return deleteDBRules("p", "db", "PO"); },
       kRules,
       json::array({rule("users"), rule("posts")}),
       {{"dbAlias", "db"}, {"col", "*"}},
       {"posts"},
       "posts",
       "/v1/config/projects/p/database/db/collections/posts/rules",
       {{"dbAlias", "db"}, {"col", "posts"}}},
      {"schema deletes the collection, encoded",
       [] { return deleteDBSchemas("p", "my db", ""); },
       kSchemas,
       json::array({rule("default"), {{"dbAlias", "my db"}, {"col", "a/b"}}}),
       {{"dbAlias", "my db"}, {"col", "*"}},
       {},
       "",
       "/v1/config/projects/p/database/my%20db/collections/a%2Fb",
       {{"dbAlias", "my db"}, {"col", "a/b"}}},
      {"prepared query",
       [] { return deleteDBPreparedQuery("p", "db", ""); },
       kQueries,
       json::array({{{"dbAlias", "db"}, {"id", "q1"}}}),
       {{"dbAlias", "db"}, {"id", "*"}},
       {},
       "",
       "/v1/config/projects/p/database/db/prepared-queries/q1",
       {{"dbAlias", "db"}, {"id", "q1"}}},
      {"nothing to delete",
       [] { return deleteDBRules("p", "db", ""); },
       kRules,
       json::array({rule("event_logs")}),
       {{"dbAlias", "db"}, {"col", "*"}},
       {},
       "",
       "",
       {},
       "No resource found"},
      {"malformed item stops before deleting",
       [] { return deleteDBConfigs("p", ""); },
       kConfigs,
       json::array({42}),
       {{"dbAlias", "*"}},
       {},
       "",
       "",
       {},
       "invalid database config"},
  };
}

TEST(DatabaseDeleters, FetchChooseDelete) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    ScopedTransport t;
    ScopedSurvey survey;
    t->Reply("GET", c.listPath, {{"result", c.items}});
    if (!c.deletePath.empty()) t->Reply("DELETE", c.deletePath, {{"result", nullptr}});
    if (!c.options.empty()) survey->Answer("Choose the resource ID: ", c.answer);
    auto st = c.del();
    survey.ExpectAllUsed();
    if (!c.options.empty()) {
      ASSERT_EQ(survey->asked().size(), 1u);
      EXPECT_EQ(survey->asked()[0].options, c.options);
      EXPECT_EQ(survey->asked()[0].defaultValue, c.options[0]);
    }
    const auto& reqs = t->requests();
    ASSERT_GE(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].params, c.fetchFilter);
    if (!c.error.empty()) {
      ASSERT_FALSE(st);
      EXPECT_NE(st.error().message.find(c.error), std::string::npos) << st.error().message;
      EXPECT_EQ(reqs.size(), 1u);
      continue;
    }
    ASSERT_TRUE(st) << st.error().message;
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].method, "DELETE");
    EXPECT_EQ(reqs[1].path, c.deletePath);
    EXPECT_EQ(reqs[1].params, c.query);
  }
}

TEST(DatabaseDeleters, InterruptedChooserDeletesNothing) {
  ScopedTransport t;
  ScopedSurvey survey;
  t->Reply("GET", kConfigs, {{"result", json::array({{{"dbAlias", "a"}}, {{"dbAlias", "b"}}})}});
  survey->Fail("Choose the resource ID: ");
  auto st = deleteDBConfigs("p", "");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "interrupt");
  EXPECT_EQ(t->requests().size(), 1u);
}

}  // namespace
}  // namespace vorlane::modules::database
