// Every kind's delete over a scripted transport and prompt: the rows hold what
// each kind fetches, offers and deletes; the failures every chooser and every
// reset share are asked of each row of AllKinds() once.
#include <gtest/gtest.h>

#include "cmd/modules/areas.h"
#include "tests/support/fake_survey.h"
#include "tests/support/fake_transport.h"

namespace vorlane::modules {
namespace {

using nlohmann::json;
using testing::ScopedSurvey;
using testing::ScopedTransport;

constexpr const char* kQuestion = "Choose the resource ID: ";

// Finds the kind by the name of its delete command. A reference must refer to something, so a miss
// records a failure and hands back the first kind. ADD_FAILURE does not stop the test, and the row
// then runs on against that kind.
const Kind& deleteKind(const std::string& name) {
  for (const Kind* kind : AllKinds())
    if (kind->del.name == name) return *kind;
  ADD_FAILURE() << "no kind deletes " << name;
  return *AllKinds().front();
}

// True for a kind that has a delete command, no deleter of its own, and the chooser mode; the
// shared steps of fetching, choosing and deleting apply to those.
bool chooses(const Kind& kind) {
  return !kind.del.name.empty() && !kind.del.deleter &&
         kind.deleteBy.mode == Kind::DeleteMode::Chooser;
}

// One scripted deletion and its outcome. listPath and items make up the GET reply, options and
// answer the question, and deletePath and query the DELETE that has to follow. With error set, the
// run must end after the GET, so deletePath stays empty.
struct ChooserRow {
  std::string name;  // the delete command
  std::string why;
  std::string parent, prefix;
  std::string listPath;
  json items;
  Filter fetchFilter;
  std::vector<std::string> options;  // the chooser's; empty = not asked
  std::string answer;
  std::string deletePath;  // "" = nothing deleted
  transport::Params query;
  std::string error;
  std::string project = "p";
};

// An item with just the two fields that the rules and schema rows need.
json col(const std::string& alias, const std::string& c) {
  return {{"dbAlias", alias}, {"col", c}};
}

json ids(const std::vector<std::string>& values) {
  json items = json::array();
  for (const auto& id : values) items.push_back({{"id", id}, {"source", json::object()}});
  return items;
}

const std::string kDb = "/v1/config/projects/p/database";
const std::string kEv = "/v1/config/projects/p/eventing";
// The ingress rows use the project "p 1", whose space has to appear as %20 in both the GET and the
// DELETE path.
const std::string kIn = "/v1/config/projects/p%201/routing/ingress";

// Rows with options expect a question, those without expect none. In the schema row, default is
// left out of the two items, so a/b is the single one left and goes unasked. Its path holds a%2Fb
// while the query keeps a/b: values are encoded in paths but compared plain in parameters.
std::vector<ChooserRow> chooserRows() {
  // The star in the fetch filter asks for all entries; narrowing to a prefix happens later, on the
  // ids that came back. Rows without a fetch filter expect a GET with no parameters.
  const Filter anyConfig = {{"dbAlias", "*"}};
  const Filter anyCol = {{"dbAlias", "db"}, {"col", "*"}};
  return {
      {.name = "db-configs",
       .why = "a single config goes without a question",
       .listPath = kDb + "/config",
       .items = json::array({{{"dbAlias", "mongo"}}}),
       .fetchFilter = anyConfig,
       .deletePath = kDb + "/mongo/config/database-config",
       .query = {{"dbAlias", "mongo"}}},
      {.name = "db-configs",
       .why = "two configs ask",
       .listPath = kDb + "/config",
       .items = json::array({{{"dbAlias", "a"}}, {{"dbAlias", "b"}}}),
       .fetchFilter = anyConfig,
       .options = {"a", "b"},
       .answer = "b",
       .deletePath = kDb + "/b/config/database-config",
       .query = {{"dbAlias", "b"}}},
      {.name = "db-configs",
       .why = "a malformed item stops before deleting",
       .listPath = kDb + "/config",
       .items = json::array({42}),
       .fetchFilter = anyConfig,
       .error = "invalid database config"},
      {.name = "db-rules",
       .why = "the log collections are never offered",
       .parent = "db",
       .listPath = kDb + "/collections/rules",
       .items = json::array({col("db", "event_logs"), col("db", "users"),
                             col("db", "invocation_logs"), col("db", "posts")}),
       .fetchFilter = anyCol,
       .options = {"users", "posts"},
       .answer = "posts",
       .deletePath = kDb + "/db/collections/posts/rules",
       .query = {{"dbAlias", "db"}, {"col", "posts"}}},
      {.name = "db-rules",
       .why = "a prefix narrows the rules",
       .parent = "db",
       .prefix = "PO",
       .listPath = kDb + "/collections/rules",
       .items = json::array({col("db", "users"), col("db", "posts")}),
       .fetchFilter = anyCol,
       .options = {"posts"},
       .answer = "posts",
       .deletePath = kDb + "/db/collections/posts/rules",
       .query = {{"dbAlias", "db"}, {"col", "posts"}}},
      {.name = "db-rules",
       .why = "only log collections: nothing to delete",
       .parent = "db",
       .listPath = kDb + "/collections/rules",
       .items = json::array({col("db", "event_logs")}),
       .fetchFilter = anyCol,
       .error = "No resource found"},
      {.name = "db-schemas",
       .why = "the default collection is left out; the collection goes",
       .parent = "my db",
       .listPath = kDb + "/collections/schema/mutate",
       .items = json::array({col("db", "default"), col("my db", "a/b")}),
       .fetchFilter = {{"dbAlias", "my db"}, {"col", "*"}},
       .deletePath = kDb + "/my%20db/collections/a%2Fb",
       .query = {{"dbAlias", "my db"}, {"col", "a/b"}}},
      {.name = "db-prepared-queries",
       .why = "the id and alias go in the query",
       .parent = "db",
       .listPath = kDb + "/prepared-queries",
       .items = json::array({{{"dbAlias", "db"}, {"id", "q1"}}}),
       .fetchFilter = {{"dbAlias", "db"}, {"id", "*"}},
       .deletePath = kDb + "/db/prepared-queries/q1",
       .query = {{"dbAlias", "db"}, {"id", "q1"}}},
      {.name = "eventing-triggers",
       .why = "a prefix matching one still asks",
       .prefix = "AB",
       .listPath = kEv + "/triggers",
       .items = ids({"abc", "xyz"}),
       .options = {"abc"},
       .answer = "abc",
       .deletePath = kEv + "/triggers/abc"},
      {.name = "eventing-schemas",
       .why = "a single schema goes without a question",
       .listPath = kEv + "/schema",
       .items = ids({"abc"}),
       .deletePath = kEv + "/schema/abc"},
      {.name = "eventing-rules",
       .why = "no prefix offers all; the id is encoded",
       .listPath = kEv + "/rules",
       .items = ids({"a", "b/c"}),
       .options = {"a", "b/c"},
       .answer = "b/c",
       .deletePath = kEv + "/rules/b%2Fc"},
      {.name = "ingress-routes",
       .why = "a prefix matching one still asks",
       .prefix = "AB",
       .listPath = kIn,
       .items = ids({"abc", "xyz"}),
       .options = {"abc"},
       .answer = "abc",
       .deletePath = kIn + "/abc",
       .project = "p 1"},
      {.name = "ingress-routes",
       .why = "a single route goes without a question",
       .listPath = kIn,
       .items = ids({"only"}),
       .deletePath = kIn + "/only",
       .project = "p 1"},
      {.name = "ingress-routes",
       .why = "no prefix offers all; the id is encoded",
       .listPath = kIn,
       .items = ids({"a", "b/c"}),
       .options = {"a", "b/c"},
       .answer = "b/c",
       .deletePath = kIn + "/b%2Fc",
       .project = "p 1"},
  };
}

// Runs each row through DeleteKind and checks the question first, then the GET, then either the
// error or the DELETE.
TEST(KindsDelete, FetchChooseDelete) {
  for (const auto& row : chooserRows()) {
    SCOPED_TRACE(row.name + ": " + row.why);
    const Kind& kind = deleteKind(row.name);
    // Both fakes are made anew for each row, so requests and questions are counted from zero.
    ScopedTransport t;
    ScopedSurvey survey;
    t->Reply("GET", row.listPath, {{"result", row.items}});
    // A DELETE reply is scripted just for the rows that should get that far.
    if (!row.deletePath.empty()) t->Reply("DELETE", row.deletePath, {{"result", nullptr}});
    if (!row.options.empty()) survey->Answer(kQuestion, row.answer);
    auto st = DeleteKind(kind, row.project, row.parent, row.prefix);
    survey.ExpectAllUsed();
    // Empty options cover two outcomes: a single id taken without asking, and a failure before the
    // question.
    if (row.options.empty()) {
      EXPECT_TRUE(survey->asked().empty());
    } else {
      ASSERT_EQ(survey->asked().size(), 1u);
      EXPECT_EQ(survey->asked()[0].options, row.options);
      EXPECT_EQ(survey->asked()[0].defaultValue, row.options[0]);
    }
    const auto& reqs = t->requests();
    ASSERT_GE(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].params, row.fetchFilter);
    if (!row.error.empty()) {
      ASSERT_FALSE(st);
      EXPECT_NE(st.error().message.find(row.error), std::string::npos) << st.error().message;
      // The GET is the sole request, so the failure came before anything was deleted.
      EXPECT_EQ(reqs.size(), 1u);
      continue;
    }
    ASSERT_TRUE(st) << st.error().message;
    // Exactly two requests, the listing and one DELETE, so nothing beyond the chosen object is
    // removed.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].method, "DELETE");
    EXPECT_EQ(reqs[1].path, row.deletePath);
    EXPECT_EQ(reqs[1].params, row.query);
  }
}

// A reply item holding every key the kind reads, each set to `value`.
json itemOf(const Kind& kind, const std::string& value) {
  // Starts with id, then adds one field per meta entry, under m.item or, if that is empty, under
  // the meta name itself. An entry that reads id writes the same value again.
  json item = {{"id", value}};
  for (const auto& m : kind.fetch.meta) item[m.item.empty() ? m.meta : m.item] = value;
  return item;
}

// Every chooser kind: a failed fetch, an interrupted chooser or an empty
// list deletes nothing.
TEST(KindsDelete, EveryChooserDeletesNothingWhenItCannotChoose) {
  int kinds = 0;
  for (const Kind* kind : AllKinds()) {
    // Kinds with fetch.list set are skipped as well, because the replies below are scripted for
    // the plain fetch.listPath.
    if (!chooses(*kind) || kind->fetch.list) continue;
    SCOPED_TRACE(kind->del.name);
    ++kinds;
    const std::string listPath = FillPath(kind->fetch.listPath, {{"project", "p"}});
    // Kinds whose delete takes a parent argument get db; the others get an empty one.
    const std::string parent = kind->del.args == DeleteArgs::Parent ? "db" : "";
    {
      ScopedTransport t;
      // The transport's error must come back unchanged, with the GET as the one request made.
      t->ReplyError("GET", listPath, "status 500");
      auto st = DeleteKind(*kind, "p", parent, "");
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message, "status 500");
      EXPECT_EQ(t->requests().size(), 1u);
    }
    {
      ScopedTransport t;
      ScopedSurvey survey;
      // Two items are needed: with an empty prefix a single one would be picked without a
      // question, and the interrupt scripted below would not be reached.
      t->Reply("GET", listPath,
               {{"result", json::array({itemOf(*kind, "a"), itemOf(*kind, "b")})}});
      survey->Fail(kQuestion);
      auto st = DeleteKind(*kind, "p", parent, "");
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message, "interrupt");
      EXPECT_EQ(survey->asked().size(), 1u);
      EXPECT_EQ(t->requests().size(), 1u);
    }
    {
      ScopedTransport t;
      ScopedSurvey survey;
      // An empty list has to be reported as an error, not taken as a delete with nothing to do.
      t->Reply("GET", listPath, {{"result", json::array()}});
      auto st = DeleteKind(*kind, "p", parent, "");
      ASSERT_FALSE(st);
      EXPECT_NE(st.error().message.find("No resource found"), std::string::npos);
      EXPECT_TRUE(survey->asked().empty());
      EXPECT_EQ(t->requests().size(), 1u);
    }
  }
  // The loop skips some kinds, so it could pass without testing any; this lower bound makes that
  // fail.
  EXPECT_GE(kinds, 10);
}

// Kinds held once per project are emptied by posting the transport's empty
// body over them: no question, no parameters, the server's error handed back.
TEST(KindsDelete, EveryResetPostsOverItsOnePath) {
  // The expected path for each reset kind, by the name of its delete command and with p1 filled
  // in. The table must match the kinds exactly, so a new reset kind needs an entry here.
  const std::map<std::string, std::string> paths = {
      {"eventing-configs", "/v1/config/projects/p1/eventing/config/eventing-config"},
      {"filestore-configs", "/v1/config/projects/p1/file-storage/config/filestore-config"},
      {"ingress-global", "/v1/config/projects/p1/routing/ingress/global"},
      {"letsencrypt", "/v1/config/projects/p1/letsencrypt/config/letsencrypt"},
  };
  std::set<std::string> seen;
  for (const Kind* kind : AllKinds()) {
    if (kind->del.name.empty() || kind->del.deleter ||
        kind->deleteBy.mode != Kind::DeleteMode::Reset)
      continue;
    SCOPED_TRACE(kind->del.name);
    seen.insert(kind->del.name);
    // Reports a reset kind that the table lacks, before at() below would throw for it.
    ASSERT_TRUE(paths.count(kind->del.name));
    const std::string& path = paths.at(kind->del.name);
    ScopedTransport t;
    ScopedSurvey survey;
    t->Reply("POST", path, json::object());
    // The prefix is passed to show that it has no effect: neither a question nor a parameter comes
    // of it.
    ASSERT_TRUE(DeleteKind(*kind, "p1", "", "ignored"));
    ASSERT_EQ(t->requests().size(), 1u);
    EXPECT_EQ(t->requests()[0].method, "POST");
    EXPECT_TRUE(t->requests()[0].params.empty());
    EXPECT_TRUE(survey->asked().empty());
    // The same path now answers with an error, which must come back word for word. The request
    // count was checked above because this second run adds to it.
    t->ReplyError("POST", path, "denied");
    auto st = DeleteKind(*kind, "p1", "", "");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, "denied");
  }
  // The other half of the match: each name seen is in the table, so equal sizes mean that no table
  // entry is left without its kind.
  EXPECT_EQ(seen.size(), paths.size());
}

}  // namespace
}  // namespace vorlane::modules
