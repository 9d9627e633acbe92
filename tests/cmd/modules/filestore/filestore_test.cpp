// File-store fetchers, generators and deleters against the fake seams.
#include "cmd/modules/filestore/filestore.h"

#include <gtest/gtest.h>

#include "lib/term/term.h"
#include "tests/cmd/modules/spec_checks.h"
#include "tests/support/fake_survey.h"
#include "tests/support/fake_transport.h"

namespace vorlane::modules::filestore {
namespace {

using input::Question;
using nlohmann::json;
using testing::ExpectFetched;
using testing::ExpectGenerated;
using testing::ScopedSurvey;
using testing::ScopedTransport;

// Tests the file-store fetchers, generators and deleters in one place, with scripted HTTP replies
// and scripted answers in place of a server and a user. Fetchers turn the items of a list reply
// into spec objects, generators build one such object from answers, and deleters either post an
// empty config or list the rules and delete the chosen one. The config is a single resource whose
// id is fixed by its type, whereas rules carry ids of their own, and most differences between the
// cases follow from that. Transport and survey are created anew for each case, so no reply or
// answer leaks into the next.
const std::string kBase = "/v1/config/projects/p/file-storage";
const std::string kConfigApi = "/v1/config/projects/{project}/file-storage/config/{id}";
const std::string kRuleApi = "/v1/config/projects/{project}/file-storage/rules/{id}";

struct FetchCase {
  std::string name;
  Fetcher fetcher;
  std::string type, listPath;
  Filter params;
  json result;
  Objects want;
  // Empty for cases that expect objects; the failing ones leave want empty and set this instead.
  std::string error = "";
};

TEST(FileStoreFetchers, ReplyItemsBecomeSpecObjects) {
  // A config's id is the type name exactly as passed in, so "filestore-configs" gives a plural id,
  // and items stay whole, even null. A rule needs an object with a string id: {"name": "r1"} fails
  // although it has a name. A valid rule loses id and name, and keeps its prefix and its nested
  // rule.
  const std::vector<FetchCase> cases = {
      {"two configs, both with the fixed id, items whole",
       GetFileStoreConfig,
       "filestore-config",
       kBase + "/config",
       {},
       json::array({{{"storeType", "local"}, {"id", "x"}, {"name", "n"}}, nullptr}),
       {{kConfigApi,
         "filestore-config",
         {{"project", "p"}, {"id", "filestore-config"}},
         {{"storeType", "local"}, {"id", "x"}, {"name", "n"}}},
        {kConfigApi, "filestore-config", {{"project", "p"}, {"id", "filestore-config"}}, nullptr}}},
      {"export type name becomes the id",
       GetFileStoreConfig,
       "filestore-configs",
       kBase + "/config",
       {},
       json::array({json::object()}),
       {{kConfigApi,
         "filestore-configs",
         {{"project", "p"}, {"id", "filestore-configs"}},
         json::object()}}},
      {"rule loses name and id",
       GetFileStoreRule,
       "filestore-rule",
       kBase + "/rules",
       {{"id", "r1"}},
       json::array({{{"id", "r1"}, {"name", "r1"}, {"prefix", "/"}, {"rule", {{"read", 1}}}}}),
       {{kRuleApi,
         "filestore-rule",
         {{"project", "p"}, {"id", "r1"}},
         {{"prefix", "/"}, {"rule", {{"read", 1}}}}}}},
      {"rule that is not an object",
       GetFileStoreRule,
       "filestore-rule",
       kBase + "/rules",
       {},
       json::array({"r1"}),
       {},
       "invalid file-store rule"},
      {"rule without a string id",
       GetFileStoreRule,
       "filestore-rule",
       kBase + "/rules",
       {},
       json::array({{{"name", "r1"}}}),
       {},
       "invalid file-store rule"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTransport t;
    t->Reply("GET", c.listPath, {{"result", c.result}});
    // c.params serves twice, as the filter for the fetcher and as an input to the check.
    ExpectFetched(*t, c.params, c.fetcher("p", c.type, c.params), c.want, c.error);
  }
}

// The answers are kept as ordered pairs, not as a map, because their order is also the expected
// order of the questions.
struct GenCase {
  std::string name;
  Generator generator;
  std::vector<std::pair<std::string, std::string>> answers;
  SpecObject want;
  std::string error = "";
};

// The object has all its fields whatever the store type; those not asked for are empty strings.
// Local storage thus gives conn "/data" with endpoint "" and bucket "".
SpecObject config(const std::string& type, const std::string& conn, const std::string& endpoint,
                  const std::string& bucket) {
  return {kConfigApi,
          "filestore-config",
          {{"project", "p"}, {"id", "filestore-config"}},
          {{"storeType", type},
           {"conn", conn},
           {"endpoint", endpoint},
           {"bucket", bucket},
           {"enabled", true}}};
}

TEST(FileStoreGenerators, AskInOrderAndBuildTheObject) {
  // The same value is copied under create, delete and read in the rule case.
  json allow = {{"rule", "allow"}};
  // The store type decides which questions follow: local needs the connection, gcp-storage the
  // bucket, and amazon-s3 the connection, the endpoint and the bucket. An unknown type ends the
  // generator at once, so the "ftp" case scripts nothing after it.
  const std::vector<GenCase> cases = {
      {"local asks for the connection only",
       generateFilestoreConfig,
       {{"Enter Project ID", "p"}, {"Enter Storetype", "local"}, {"Enter connection", "/data"}},
       config("local", "/data", "", "")},
      {"amazon-s3 asks all three",
       generateFilestoreConfig,
       {{"Enter Project ID", "p"},
        {"Enter Storetype", "amazon-s3"},
        {"Enter connection", "eu"},
        {"Enter endpoint", "http://s3"},
        {"Enter bucket", "b"}},
       config("amazon-s3", "eu", "http://s3", "b")},
      {"gcp-storage asks for the bucket only",
       generateFilestoreConfig,
       {{"Enter Project ID", "p"}, {"Enter Storetype", "gcp-storage"}, {"Enter bucket", "b"}},
       config("gcp-storage", "", "", "b")},
      {"store type outside the three",
       generateFilestoreConfig,
       {{"Enter Project ID", "p"}, {"Enter Storetype", "ftp"}},
       {},
       "Invalid choice"},
      {"rule grants all three operations",
       generateFilestoreRule,
       {{"Enter Project ID", "p"}, {"Enter Rule Name", "r1"}, {"Enter Prefix", "/img"}},
       {kRuleApi,
        "filestore-rule",
        {{"project", "p"}, {"id", "r1"}},
        {{"prefix", "/img"}, {"rule", {{"create", allow}, {"delete", allow}, {"read", allow}}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSurvey survey;
    // "ftp" is not among the options of the Select question, so the survey must be told to let it
    // through; otherwise the generator's own "Invalid choice" could not be reached.
    survey->AllowAnswersOutsideOptions();
    std::vector<std::string> order;
    for (const auto& [message, answer] : c.answers) {
      // Loading the answer and noting its message in one loop keeps the script and the expected
      // order in step.
      survey->Answer(message, answer);
      order.push_back(message);
    }
    auto got = c.generator();
    survey.ExpectAllUsed();
    EXPECT_EQ(survey->AskedMessages(), order);
    ExpectGenerated(got, c.want, c.error);
  }
}

TEST(FileStoreGenerators, QuestionKindsAndDefaults) {
  ScopedSurvey survey;
  // The store type is the second question, hence index 1 below. With gcp-storage the bucket
  // follows directly.
  survey->Answer("Enter Project ID", "p").Answer("Enter Storetype", "gcp-storage");
  survey->Answer("Enter bucket", "b");
  ASSERT_TRUE(generateFilestoreConfig());
  EXPECT_EQ(survey->asked()[1].kind, Question::Kind::Select);
  EXPECT_EQ(survey->asked()[1].options,
            (std::vector<std::string>{"local", "amazon-s3", "gcp-storage"}));

  ScopedSurvey rule;
  // The third question is interrupted, yet it is still recorded, so its default "/" can be read
  // afterwards.
  rule->Answer("Enter Project ID", "p").Answer("Enter Rule Name", "r").Fail("Enter Prefix");
  auto got = generateFilestoreRule();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "interrupt");
  EXPECT_EQ(rule->asked()[2].defaultValue, "/");
}

TEST(FileStoreDeleters, ConfigIsPostedEmpty) {
  ScopedTransport t;
  ScopedSurvey survey;
  t->Reply("POST", kBase + "/config/filestore-config", json::object());
  ASSERT_TRUE(deleteFileStoreConfig("p"));
  // One request means that no listing comes before the POST; the id in the path is fixed, so there
  // is nothing to look up.
  ASSERT_EQ(t->requests().size(), 1u);
  EXPECT_TRUE(t->requests()[0].params.empty());
  EXPECT_TRUE(survey->asked().empty());
}

TEST(FileStoreDeleters, RuleChosenThenDeleted) {
  struct Case {
    std::string prefix;
    std::vector<std::string> ids, options;
    std::string chosen;
  };
  // "IM" matches "images" and "imports" in either case of letters and leaves out "docs". "zz"
  // matches nothing, so the full list is offered, even with just one rule in it. That same single
  // rule is taken without a question when the prefix is empty, which the empty options stand for.
  const std::vector<Case> cases = {
      {"", {"images", "docs"}, {"images", "docs"}, "docs"},
      {"IM", {"images", "docs", "imports"}, {"images", "imports"}, "imports"},
      {"zz", {"only"}, {"only"}, "only"},
      {"", {"only"}, {}, "only"},
  };
  // Someone at a terminal answers; without one an unmatched prefix fails (chooser_test).
  term::ScopedOverrides terminal({.in = true, .err = true});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    ScopedTransport t;
    ScopedSurvey survey;
    json items = json::array();
    // Each item gets both id and name, with the same value.
    for (const auto& id : c.ids) items.push_back({{"id", id}, {"name", id}});
    // The reply holds every rule whatever the prefix, so options that are narrowed must have been
    // narrowed by the deleter itself.
    t->Reply("GET", kBase + "/rules", {{"result", items}});
    // A DELETE reply is scripted for the chosen rule only, and the path check at the end confirms
    // that this was the one requested.
    t->Reply("DELETE", kBase + "/rules/" + c.chosen, json::object());
    if (!c.options.empty()) survey->Answer("Choose the resource ID: ", c.chosen);
    ASSERT_TRUE(deleteFileStoreRule("p", c.prefix));
    survey.ExpectAllUsed();
    // The count is checked for both kinds of case, and as an ASSERT is not used here, the index
    // below relies on the answer having been asked for.
    EXPECT_EQ(survey->asked().size(), c.options.empty() ? 0u : 1u);
    if (!c.options.empty()) {
      EXPECT_EQ(survey->asked()[0].options, c.options);
    }
    ASSERT_EQ(t->requests().size(), 2u);
    // The prefix is not passed on to the server as a parameter.
    EXPECT_TRUE(t->requests()[0].params.empty());
    EXPECT_EQ(t->requests()[1].method, "DELETE");
    EXPECT_EQ(t->requests()[1].path, kBase + "/rules/" + c.chosen);
  }
}

}  // namespace
}  // namespace vorlane::modules::filestore
