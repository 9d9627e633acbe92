// The common get, generate and delete flows and the completion function, run
// through commands built from table rows, with scripted transport and prompts.
#include "cmd/modules/resource.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "cmd/utils/spec_file.h"
#include "lib/cli/registry.h"
#include "tests/support/capture_fd.h"
#include "tests/support/fake_survey.h"
#include "tests/support/fake_transport.h"
#include "tests/support/process.h"
#include "tests/support/scoped_env.h"

namespace vorlane::modules {
namespace {

using nlohmann::json;
using testing::CaptureFd;
using testing::ScopedTransport;

// The list path of ruleSpec with {project} filled in as p1. The fake transport's replies are
// registered under this text, so it has to change together with listPath and with the project the
// fixture sets.
constexpr const char* kRules = "/v1/config/projects/p1/database/collections/rules";
// Generate and delete share this lower-case wording; the capitalised form is spelled out in the
// generate test, which turns it on by a flag in the row.
constexpr const char* kArgCount =
    "incorrect number of arguments. Use -h to check usage instructions";

// Built once, on first use, and handed out by reference. Two paths serve two ends: listPath is the
// one requested, while api goes into each resulting object as a template with its placeholders
// still unfilled.
const FetchSpec& ruleSpec() {
  static const FetchSpec spec = [] {
    FetchSpec s;
    s.kind = "database rules";
    s.listPath = "/v1/config/projects/{project}/database/collections/rules";
    s.api = "/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules";
    s.meta = {{"dbAlias", "", true}, {"col", "", true}};
    s.removeKeys = {"internal"};
    // The default "" keeps an item that has no col in the list, where reading the key directly
    // would fail.
    s.skip = [](const json& item) { return item.value("col", "") == "event_logs"; };
    return s;
  }();
  return spec;
}

// Gives FetchObjects the shape of a fetcher by fixing the spec. The get, delete and completion
// tests all go through it, so a change to ruleSpec reaches every one of them.
Result<Objects> getRules(const std::string& project, const std::string& type, const Filter& f) {
  return FetchObjects(ruleSpec(), project, type, f);
}

// Three items go in and two objects come out: the first loses its internal key, the event_logs one
// is skipped, and the db2 one passes with only its meta keys taken out of the spec.
json ruleReply() {
  return {{"result", json::array({
                         {{"dbAlias", "db1"}, {"col", "users"}, {"rule", "allow"}, {"internal", 1}},
                         {{"dbAlias", "db1"}, {"col", "event_logs"}, {"rule", "allow"}},
                         {{"dbAlias", "db2"}, {"col", "orders"}, {"rule", "deny"}},
                     })}};
}

// Each test runs with the project p1 set and HOME in a throw-away directory.
class ResourceTest : public ::testing::Test {
 protected:
  // The registry is shared by the whole process, so the destructor empties the project again. The
  // commands treat an empty project as one that was not specified.
  ResourceTest() { cli::Registry::Get().Set("project", "p1"); }
  ~ResourceTest() override { cli::Registry::Get().Set("project", ""); }
  // Calls the command's run function directly, with no command line parsed, so args holds
  // positional arguments only and the returned Status still carries the error message.
  static Status run(cli::Command& cmd, const std::vector<std::string>& args) {
    return cmd.RunFn()(cmd, args);
  }
  // Must stay ahead of homeEnv_: members are initialised in the order they are declared, and
  // homeEnv_ reads home_.path().
  testing::TempDir home_;
  testing::ScopedEnv homeEnv_{"HOME", home_.path()};
};

// The fake sends the same reply whatever the filter, so the printed text is equal for every row
// and only the request parameters tell the argument rules apart.
TEST_F(ResourceTest, GetBuildsTheFilterFromArgumentsAndPrintsObjects) {
  struct Case {
    ArgRule rule;
    std::vector<std::string> args;
    transport::Params sent;
  };
  // Under TwoLevel the first argument fills key1 and the second key2, but a third one drops the
  // filter altogether instead of being cut off. One uses the first argument and ignores the rest;
  // None ignores them all. None of these rows is an error.
  std::vector<Case> cases = {
      {ArgRule::TwoLevel, {}, {}},
      {ArgRule::TwoLevel, {"db1"}, {{"dbAlias", "db1"}}},
      {ArgRule::TwoLevel, {"db1", "users"}, {{"dbAlias", "db1"}, {"col", "users"}}},
      {ArgRule::TwoLevel, {"db1", "users", "x"}, {}},
      {ArgRule::One, {"db1", "more"}, {{"dbAlias", "db1"}}},
      {ArgRule::None, {"db1"}, {}},
  };
  for (const auto& c : cases) {
    // A new transport for each row, so that the count of one request below covers this run alone.
    ScopedTransport t;
    t->Reply("GET", kRules, ruleReply());
    GetCommand row;
    row.name = "db-rules";
    row.type = "db-rule";
    row.args = c.rule;
    row.key1 = "dbAlias";
    row.key2 = "col";
    row.fetcher = getRules;
    auto cmd = MakeGetCommand(row);
    CaptureFd out(1);
    ASSERT_TRUE(run(*cmd, c.args));
    std::string text = out.Text();
    ASSERT_EQ(t->requests().size(), 1u);
    EXPECT_EQ(t->requests()[0].params, c.sent);
    // The internal collection is skipped; meta keys and removed keys leave spec.
    EXPECT_EQ(text, utils::SpecObjectsToStream({
                        {ruleSpec().api,
                         "db-rule",
                         {{"project", "p1"}, {"dbAlias", "db1"}, {"col", "users"}},
                         json{{"rule", "allow"}}},
                        {ruleSpec().api,
                         "db-rule",
                         {{"project", "p1"}, {"dbAlias", "db2"}, {"col", "orders"}},
                         json{{"rule", "deny"}}},
                    }));
  }
}

// One command serves all four blocks and is run without arguments, so what differs is the server's
// reply and, in the last block, the project.
TEST_F(ResourceTest, GetFailures) {
  GetCommand row;
  row.name = "db-rules";
  row.type = "db-rule";
  row.fetcher = getRules;
  auto cmd = MakeGetCommand(row);
  {
    ScopedTransport t;
    t->ReplyError("GET", kRules, "server down");
    CaptureFd out(1);
    auto status = run(*cmd, {});
    EXPECT_EQ(out.Text(), "");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "server down");
  }
  {
    ScopedTransport t;
    // A dbAlias of 3 is not a string, so the item cannot become an object. The error has to
    // contain the spec's kind, which tells the user what was being read.
    t->Reply("GET", kRules, json{{"result", json::array({{{"dbAlias", 3}, {"col", "c"}}})}});
    auto status = run(*cmd, {});
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().message.find("database rules"), std::string::npos);
  }
  {
    ScopedTransport t;
    t->Reply("GET", kRules, json{{"error", "ignored"}});  // no result: nothing to print
    CaptureFd out(1);
    EXPECT_TRUE(run(*cmd, {}));
    EXPECT_EQ(out.Text(), "");
  }
  {
    ScopedTransport t;
    // Not set back afterwards, so a block that needs p1 has to come before this one. The empty
    // request list shows that the project is checked before anything is fetched.
    cli::Registry::Get().Set("project", "");
    CaptureFd err(2);
    auto status = run(*cmd, {});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "Project not specified in flag");
    EXPECT_TRUE(t->requests().empty());
  }
}

// Exactly one argument, the target file, is accepted. The counter shows that the arguments are
// checked before the generator runs: after three refused runs it is still 0.
TEST_F(ResourceTest, GenerateChecksArgumentsAndAppends) {
  int calls = 0;
  GenerateCommand row{
      .use = "db-rule [path to config file]",
      .aliases = {"db-rules"},
      .example = "example",
      .generator = [&]() -> Result<SpecObject> {
        ++calls;
        return SpecObject{"/a/{project}", "db-rule", {{"project", "p1"}}, json{{"k", 1}}};
      }};
  auto cmd = MakeGenerateCommand(row);
  // The name is the first word of use; the bracketed rest is usage text.
  EXPECT_EQ(cmd->Name(), "db-rule");
  testing::TempDir dir;
  CaptureFd err(2);
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a", "b"}}) {
    auto status = run(*cmd, args);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, kArgCount);
  }
  row.capitalisedArgError = true;
  auto capital = MakeGenerateCommand(row);
  EXPECT_EQ(run(*capital, {}).error().message,
            "Incorrect number of arguments. Use -h to check usage instructions");
  EXPECT_EQ(calls, 0);

  // Both runs name the same file. The second adds its object after the first one, so reading the
  // file back gives two objects and not one.
  ASSERT_TRUE(run(*cmd, {dir.file("out.yaml")}));
  ASSERT_TRUE(run(*cmd, {dir.file("out.yaml")}));
  auto back = utils::ReadSpecObjectsFromFile(dir.file("out.yaml"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), 2u);

  // The generator's own message reaches the caller unchanged, and nothing is written to the target
  // file.
  GenerateCommand failing{.use = "x [path]",
                          .generator = []() -> Result<SpecObject> { return Fail("interrupt"); }};
  auto f = MakeGenerateCommand(failing);
  EXPECT_EQ(run(*f, {dir.file("none.yaml")}).error().message, "interrupt");
  EXPECT_FALSE(testing::ReadFileText(dir.file("none.yaml")).size());
}

// The chooser lists through getRules with the parent argument as the dbAlias filter, offers the
// col values as choices, and fills deletePath with the one picked. MakeChooserDeleter wraps these
// steps into the function that the delete command calls.
DeleteCommand ruleDelete() {
  ChooserDelete chooser;
  chooser.fetcher = getRules;
  chooser.type = "db-rule";
  chooser.parentKey = "dbAlias";
  chooser.idKey = "col";
  chooser.deletePath = "/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules";
  DeleteCommand row;
  row.name = "db-rules";
  row.args = DeleteArgs::Parent;
  row.deleter = MakeChooserDeleter(chooser);
  return row;
}

TEST_F(ResourceTest, DeleteWithAParent) {
  auto cmd = MakeDeleteCommand(ruleDelete());
  CaptureFd err(2);
  // Parent takes the parent and an optional prefix, so zero and three arguments are both refused,
  // before any request is sent.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a", "b", "c"}}) {
    ScopedTransport t;
    auto status = run(*cmd, args);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, kArgCount);
    EXPECT_TRUE(t->requests().empty());
  }
  {
    // The project check comes first.
    ScopedTransport t;
    cli::Registry::Get().Set("project", "");
    // No arguments are given either, so both checks would fail here; the message shows which one
    // runs first.
    EXPECT_EQ(run(*cmd, {}).error().message, "Project not specified in flag");
    // The cases below need the project again, since their paths contain p1.
    cli::Registry::Get().Set("project", "p1");
  }
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> options;
    std::string answer, deletePath;
  };
  // The space and the slash are there for the escaping: "my db" must become my%20db and "a/b" must
  // become a%2Fb in the delete path, or the slash would start a new segment.
  json reply = {{"result", json::array({{{"dbAlias", "my db"}, {"col", "a/b"}},
                                        {{"dbAlias", "my db"}, {"col", "users"}},
                                        {{"dbAlias", "my db"}, {"col", "uploads"}}})}};
  // The prefix is matched without regard to case: "U" keeps users and uploads and drops a/b.
  // Without a prefix all three are offered, in the order of the reply.
  std::vector<Case> cases = {
      {{"my db"},
       {"a/b", "users", "uploads"},
       "a/b",
       "/v1/config/projects/p1/database/my%20db/collections/a%2Fb/rules"},
      {{"my db", "U"},
       {"users", "uploads"},
       "uploads",
       "/v1/config/projects/p1/database/my%20db/collections/uploads/rules"},
  };
  for (const auto& c : cases) {
    ScopedTransport t;
    t->Reply("GET", kRules, reply);
    t->Reply("DELETE", c.deletePath, json::object());
    testing::ScopedSurvey survey;
    // The answer is registered under the exact prompt text and has to be in place before the
    // command runs.
    survey->Answer("Choose the resource ID: ", c.answer);
    ASSERT_TRUE(run(*cmd, c.args));
    ASSERT_EQ(t->requests().size(), 2u);
    // The same in both rows: the list request asks for every col of the parent with "*", so the
    // prefix is applied to the reply and never sent.
    EXPECT_EQ(t->requests()[0].params, (transport::Params{{"dbAlias", "my db"}, {"col", "*"}}));
    EXPECT_EQ(t->requests()[1].method, "DELETE");
    EXPECT_EQ(t->requests()[1].path, c.deletePath);
    ASSERT_EQ(survey->asked().size(), 1u);
    EXPECT_EQ(survey->asked()[0].options, c.options);
  }
  {
    // Nothing to delete: said so, nothing asked, nothing deleted.
    ScopedTransport t;
    t->Reply("GET", kRules, json{{"result", json::array()}});
    testing::ScopedSurvey survey;
    auto status = run(*cmd, {"db"});
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().message.find("No resource found"), std::string::npos);
    EXPECT_EQ(t->requests().size(), 1u);
    EXPECT_TRUE(survey->asked().empty());
  }
  {
    // An interrupted chooser deletes nothing.
    ScopedTransport t;
    t->Reply("GET", kRules, reply);
    testing::ScopedSurvey survey;
    // The list is fetched before the question is asked, so one request remains, and it is the GET.
    survey->Fail("Choose the resource ID: ");
    EXPECT_FALSE(run(*cmd, {"my db"}));
    EXPECT_EQ(t->requests().size(), 1u);
  }
}

// With Prefix the first argument goes into the prefix slot and the parent stays empty; with None
// both stay empty. Surplus arguments are ignored here, unlike with Parent.
TEST_F(ResourceTest, DeletePrefixAndNoneArguments) {
  std::vector<std::string> seen;
  DeleteCommand row;
  row.name = "x";
  row.deleter = [&](const std::string& project, const std::string& parent,
                    const std::string& prefix) {
    seen.push_back(project + "|" + parent + "|" + prefix);
    return Ok();
  };
  row.args = DeleteArgs::Prefix;
  auto prefix = MakeDeleteCommand(row);
  ASSERT_TRUE(run(*prefix, {}));
  ASSERT_TRUE(run(*prefix, {"ab", "ignored"}));
  row.args = DeleteArgs::None;
  auto none = MakeDeleteCommand(row);
  ASSERT_TRUE(run(*none, {"ignored"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"p1||", "p1||ab", "p1||"}));
}

// The number of arguments already typed selects the key: with none the dbAlias values are offered,
// with one the col values, with two nothing. Given a single key, the completion offers that key at
// every position.
TEST_F(ResourceTest, CompletionPositions) {
  auto twoLevel = MetaCompletion(getRules, "db-rule", "dbAlias", "col");
  auto oneLevel = MetaCompletion(getRules, "db-rule", "dbAlias");
  cli::Command cmd("x");
  json reply = {{"result", json::array({{{"dbAlias", "db1"}, {"col", "a"}},
                                        {{"dbAlias", "db1"}, {"col", "b"}},
                                        {{"dbAlias", "db2"}, {"col", "c"}}})}};
  struct Case {
    cli::CompletionFunc* fn;
    std::vector<std::string> args;
    std::vector<std::string> offered;
  };
  // Values come back as listed, so db1 appears twice. After "db2" all of a, b and c are offered,
  // although only c belongs to db2.
  std::vector<Case> cases = {
      {&twoLevel, {}, {"db1", "db1", "db2"}},
      {&twoLevel, {"db2"}, {"a", "b", "c"}},
      {&twoLevel, {"db2", "c"}, {}},
      {&oneLevel, {}, {"db1", "db1", "db2"}},
      {&oneLevel, {"x", "y"}, {"db1", "db1", "db2"}},
  };
  for (const auto& c : cases) {
    ScopedTransport t;
    // A position past the last level asks nothing of the server.
    if (!c.offered.empty()) t->Reply("GET", kRules, reply);
    auto got = (*c.fn)(cmd, c.args, "zzz");  // the typed text does not narrow
    EXPECT_EQ(got.values, c.offered);
    EXPECT_EQ(got.directive, cli::Directive::Default);
    if (!c.offered.empty()) {
      ASSERT_EQ(t->requests().size(), 1u);
      // An argument typed earlier is not turned into a filter.
      EXPECT_TRUE(t->requests()[0].params.empty());
    } else {
      EXPECT_TRUE(t->requests().empty());
    }
  }
  {
    ScopedTransport t;
    // A failed fetch gives an empty list of values, with no error for the caller to handle.
    t->ReplyError("GET", kRules, "down");
    EXPECT_TRUE(twoLevel(cmd, {}, "").values.empty());
  }
  {
    ScopedTransport t;
    cli::Registry::Get().Set("project", "");
    EXPECT_TRUE(twoLevel(cmd, {}, "").values.empty());
    EXPECT_TRUE(t->requests().empty());
  }
}

// An escaped slash keeps "../x" inside its own segment as ..%2Fx, and ? and # cannot begin a query
// or a fragment.
TEST(FillPathTest, EscapesEachValueAsOneSegment) {
  EXPECT_EQ(FillPath("/p/{project}/x/{id}", {{"project", "../x"}, {"id", "a?b#c"}}),
            "/p/..%2Fx/x/a%3Fb%23c");
  // The star passes unescaped.
  EXPECT_EQ(FillPath("/p/{project}", {{"project", "*"}}), "/p/*");
  // A placeholder without a value and a brace that is never closed are both copied as they stand.
  EXPECT_EQ(FillPath("/p/{missing}/{", {}), "/p/{missing}/{");
}

}  // namespace
}  // namespace vorlane::modules
